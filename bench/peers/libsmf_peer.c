/* The libsmf peer: loads a Standard MIDI File with smf_load (import), or
 * loads it untimed and times smf_save (export). Prints the seconds of the
 * timed part and a count taken from the result, so nothing is skipped:
 *   libsmf_peer load FILE          -> "<seconds> <events>"
 *   libsmf_peer save FILE OUTFILE  -> "<seconds> <events>"
 */
#include <smf.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static long CountEvents(const smf_t *smf) {
  long events = 0;
  for (int i = 1; i <= smf->number_of_tracks; ++i) events += smf_get_track_by_number(smf, i)->number_of_events;
  return events;
}

int main(int argc, char **argv) {
  if (argc < 3 || (strcmp(argv[1], "save") == 0 && argc < 4)) {
    fprintf(stderr, "usage: libsmf_peer load FILE | save FILE OUTFILE\n");
    return 2;
  }
  const int save = strcmp(argv[1], "save") == 0;
  double t0 = Now();
  smf_t *smf = smf_load(argv[2]);
  double t1 = Now();
  if (smf == NULL) {
    fprintf(stderr, "libsmf_peer: cannot load %s\n", argv[2]);
    return 1;
  }
  const long events = CountEvents(smf);
  if (save) {
    t0 = Now();
    if (smf_save(smf, argv[3]) != 0) {
      fprintf(stderr, "libsmf_peer: cannot save %s\n", argv[3]);
      return 1;
    }
    t1 = Now();
  }
  printf("%.9f %ld\n", t1 - t0, events);
  /* No smf_delete: it frees the events one by one from the front of each
   * track's array, which takes minutes for a file this size and is no part
   * of loading or saving. The process exit frees everything. */
  return 0;
}
