/* The floor of the benchmark: the least work a cross-reference of Pascal
 * sources has to do. For each FILE it finds the identifiers, passing over
 * comments ({ }, nested; (* *); //) and strings, upper-cases each name to 32
 * characters, hashes it and records (name, line) once per line. It writes
 * nothing (built with FLOOR_COUNTS, its counts); the exit status is 0 unless a file cannot be read.
 *
 *     floor FILE...
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { KEY = 32 };

struct symbol {
  char key[KEY];
  uint64_t last_line; /* 0: the slot is free */
  uint32_t first_ref; /* the head of its line list in refs */
  uint32_t last_ref;
};

struct ref {
  uint64_t line;
  uint32_t next;
};

struct table {
  struct symbol* slots;
  size_t mask, used;
  struct ref* refs;
  size_t nrefs, refs_cap;
};

static void* grow(void* p, size_t bytes) {
  p = realloc(p, bytes);
  if (!p) {
    perror("floor");
    exit(2);
  }
  return p;
}

static uint64_t hash(const char* key) {
  uint64_t h = 0x9e3779b97f4a7c15u, w;
  for (int i = 0; i < KEY; i += 8) {
    memcpy(&w, key + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdu;
  }
  return h ^ (h >> 29);
}

static void rehash(struct table* t) {
  size_t old = t->mask + 1;
  struct symbol* from = t->slots;
  t->mask = old * 2 - 1;
  t->slots = calloc(old * 2, sizeof *t->slots);
  if (!t->slots) {
    perror("floor");
    exit(2);
  }
  for (size_t i = 0; i < old; i++) {
    if (!from[i].last_line) continue;
    size_t j = hash(from[i].key) & t->mask;
    while (t->slots[j].last_line) j = (j + 1) & t->mask;
    t->slots[j] = from[i];
  }
  free(from);
}

static void record(struct table* t, const char* key, uint64_t line) {
  size_t i = hash(key) & t->mask;
  struct symbol* s;
  for (;; i = (i + 1) & t->mask) {
    s = &t->slots[i];
    if (!s->last_line) break;
    if (memcmp(s->key, key, KEY) == 0) {
      if (s->last_line == line) return;
      break;
    }
  }
  if (t->nrefs == t->refs_cap) {
    t->refs_cap = t->refs_cap ? t->refs_cap * 2 : 4096;
    t->refs = grow(t->refs, t->refs_cap * sizeof *t->refs);
  }
  uint32_t r = (uint32_t)t->nrefs++;
  t->refs[r].line = line;
  t->refs[r].next = 0;
  if (!s->last_line) {
    memcpy(s->key, key, KEY);
    s->first_ref = s->last_ref = r;
    s->last_line = line;
    if (++t->used * 2 > t->mask) rehash(t);
    return;
  }
  t->refs[s->last_ref].next = r;
  s->last_ref = r;
  s->last_line = line;
}

static unsigned char kind[256]; /* 1: starts a name, 2: continues one */

static void scan(struct table* t, const unsigned char* p, const unsigned char* end) {
  uint64_t line = 1;
  char key[KEY];
  while (p < end) {
    unsigned char c = *p;
    if (kind[c] & 1) {
      const unsigned char* start = p;
      while (p < end && (kind[*p] & 2)) p++;
      size_t n = (size_t)(p - start) < KEY ? (size_t)(p - start) : KEY;
      memset(key, 0, KEY);
      for (size_t i = 0; i < n; i++)
        key[i] = (char)(start[i] & ~((start[i] >= 'a' && start[i] <= 'z') << 5));
      record(t, key, line);
    } else if (c >= '0' && c <= '9') {
      while (p < end && (kind[*p] & 2)) p++;
    } else if (c == '\n') {
      line++;
      p++;
    } else if (c == '\'') {
      p++;
      while (p < end && *p != '\'' && *p != '\n') p++;
      if (p < end && *p == '\'') p++;
    } else if (c == '{') {
      /* Nested braces: each } closes one level; the { between count. */
      size_t depth = 1;
      p++;
      while (depth && p < end) {
        const unsigned char* close = memchr(p, '}', (size_t)(end - p));
        const unsigned char* stop = close ? close : end;
        for (const unsigned char* q = p; (q = memchr(q, '{', (size_t)(stop - q))); q++) depth++;
        for (const unsigned char* q = p; (q = memchr(q, '\n', (size_t)(stop - q))); q++) line++;
        p = close ? close + 1 : end;
        depth--;
      }
    } else if (c == '(' && p + 1 < end && p[1] == '*') {
      p += 2;
      while (p + 1 < end && !(p[0] == '*' && p[1] == ')')) {
        line += *p == '\n';
        p++;
      }
      p = p + 1 < end ? p + 2 : end;
    } else if (c == '/' && p + 1 < end && p[1] == '/') {
      const unsigned char* nl = memchr(p, '\n', (size_t)(end - p));
      p = nl ? nl : end;
    } else {
      p++;
    }
  }
}

int main(int argc, char** argv) {
  for (int c = 0; c < 256; c++) {
    int letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    kind[c] = (unsigned char)(letter | ((letter || (c >= '0' && c <= '9')) << 1));
  }
  struct table t = {0};
  t.mask = 1023;
  t.slots = calloc(t.mask + 1, sizeof *t.slots);
  unsigned char* buffer = NULL;
  size_t capacity = 0;
  int status = 0;
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      perror(argv[i]);
      status = 1;
      if (fd >= 0) close(fd);
      continue;
    }
    size_t size = (size_t)st.st_size, got = 0;
    if (size > capacity) {
      capacity = size;
      buffer = grow(buffer, capacity);
    }
    ssize_t n;
    while (got < size && (n = read(fd, buffer + got, size - got)) > 0) got += (size_t)n;
    close(fd);
    /* One table a file, as a listing is of one file. */
    memset(t.slots, 0, (t.mask + 1) * sizeof *t.slots);
    t.used = 0;
    t.nrefs = 0;
    scan(&t, buffer, buffer + got);
#ifdef FLOOR_COUNTS /* to check the floor against kelda's summary line */
    printf("%s: %zu symbols, %zu references\n", argv[i], t.used, t.nrefs);
#endif
  }
  free(buffer);
  free(t.slots);
  free(t.refs);
  return status;
}
