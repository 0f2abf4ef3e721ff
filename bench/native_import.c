/* A native import of a library folder (as libseek export --all writes it)
   into a new SQLite database of the library store's schema, in one
   transaction: the yardstick that bench/history-bench.sh holds
   libseek import --all against.

     native_import SCHEMA_DATABASE FOLDER TARGET

   SCHEMA_DATABASE is an empty library that the store made; its tables and
   indexes are made again in TARGET. Prints the milliseconds it took. Built by
   the benchmark against the same SQLite amalgamation as the store. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Milliseconds from a clock that changes to the system time do not move; only differences between
   two calls mean anything. 2 s and 500000000 ns give 2500.0. */
static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* SQLITE_DONE and SQLITE_ROW pass too, because results of sqlite3_step come through here as well.
   Anything else ends the process with code 2, so a failure before COMMIT leaves no rows in the
   target. The db must be the connection that made the call, since the message is read from it. */
static void Check(int result, sqlite3* db, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    fprintf(stderr, "native_import: %s: %s\n", what, sqlite3_errmsg(db));
    exit(2);
  }
}

/* The caller frees the bytes. The added terminator lets the manifest be cut up as a string, and is
   not counted in *size. */
static char* ReadAll(const char* path, long* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    fprintf(stderr, "native_import: cannot read %s\n", path);
    exit(2);
  }
  fseek(file, 0, SEEK_END);
  *size = ftell(file);
  fseek(file, 0, SEEK_SET);
  char* bytes = malloc((size_t)*size + 1);
  if (fread(bytes, 1, (size_t)*size, file) != (size_t)*size) exit(2);
  bytes[*size] = '\0';
  fclose(file);
  return bytes;
}

/* Each byte as the character of that number, in UTF-8: what the store gives its index. */
static char* Latin1AsUtf8(const char* bytes, long size, long* length) {
  /* A byte becomes at most two, so twice the size is enough. No terminator is written: the caller
     must use *length. */
  char* text = malloc((size_t)size * 2 + 1);
  long n = 0;
  for (long i = 0; i < size; ++i) {
    const unsigned char byte = (unsigned char)bytes[i];
    if (byte < 0x80) {
      text[n++] = (char)byte;
    } else {
      /* The top two bits go into the first byte and the low six into the second: 0xE9 becomes 0xC3
         0xA9. */
      text[n++] = (char)(0xC0 | (byte >> 6));
      text[n++] = (char)(0x80 | (byte & 0x3F));
    }
  }
  *length = n;
  return text;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: native_import SCHEMA_DATABASE FOLDER TARGET\n");
    return 2;
  }
  sqlite3* schema = NULL;
  Check(sqlite3_open_v2(argv[1], &schema, SQLITE_OPEN_READONLY, NULL), schema, "open the schema");
  sqlite3_stmt* tables = NULL;
  /* Rows without sql are indexes that SQLite makes by itself along with their tables. The
     underscores are escaped because a bare one matches any character in LIKE; entry_index itself,
     with no underscore after it, is still read. Rowid order puts a table before the indexes made
     on it. */
  Check(sqlite3_prepare_v2(schema,
                           "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'entry\\_index\\_%'"
                           " ESCAPE '\\' ORDER BY rowid",
                           -1, &tables, NULL),
        schema, "read the schema");

  /* Opening the schema and preparing its query stay outside the time; making the target, reading
     the folder, the commit and the close are inside. */
  const double start = Now();
  sqlite3* db = NULL;
  Check(sqlite3_open(argv[3], &db), db, "open the target");
  /* The synchronous setting has to come before BEGIN, as SQLite does not change it within a
     transaction. FULL makes the commit wait for the disk, and that wait is part of the time. */
  Check(sqlite3_exec(db, "PRAGMA synchronous = FULL; BEGIN IMMEDIATE", NULL, NULL, NULL), db, "begin");
  while (sqlite3_step(tables) == SQLITE_ROW) {
    Check(sqlite3_exec(db, (const char*)sqlite3_column_text(tables, 0), NULL, NULL, NULL), db, "make a table");
  }
  /* The statement goes first: sqlite3_close refuses a connection that still has one. */
  sqlite3_finalize(tables);
  sqlite3_close(schema);
  /* The count statement below has no WHERE and relies on this row being there to update. */
  Check(sqlite3_exec(db, "INSERT INTO library (id, comments, entry_count) VALUES (1, x'', 0)", NULL, NULL, NULL), db,
        "library row");
  sqlite3_stmt *entry, *source, *index, *count;
  Check(sqlite3_prepare_v2(db,
                           "INSERT INTO entry (name, type, time_stamp, comments, source_size, job)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, 1)",
                           -1, &entry, NULL),
        db, "prepare");
  Check(sqlite3_prepare_v2(db, "INSERT INTO entry_source (id, source) VALUES (?1, ?2)", -1, &source, NULL), db,
        "prepare");
  Check(sqlite3_prepare_v2(db, "INSERT INTO entry_index (rowid, source) VALUES (?1, ?2)", -1, &index, NULL), db,
        "prepare");
  Check(sqlite3_prepare_v2(db, "UPDATE library SET entry_count = entry_count + 1", -1, &count, NULL), db, "prepare");

  char manifest_path[4096];
  snprintf(manifest_path, sizeof manifest_path, "%s/MANIFEST", argv[2]);
  long manifest_size = 0;
  char* manifest = ReadAll(manifest_path, &manifest_size);
  const long stamp = (long)time(NULL);
  /* strtok writes terminators into the manifest, and the fields point into it, so it can be freed
     only after the loop. */
  for (char* line = strtok(manifest, "\n"); line != NULL; line = strtok(NULL, "\n")) {
    if (strncmp(line, "entry\t", 6) != 0) continue;
    char* fields[6];
    char* rest = line;
    /* The fields are cut with strchr because strtok holds one position, which the outer loop is
       using. Once the tabs run out the remaining fields are NULL: a line of five fields leaves
       fields[5], the comments, NULL. */
    for (int i = 0; i < 6; ++i) {
      fields[i] = rest;
      char* tab = rest != NULL ? strchr(rest, '\t') : NULL;
      if (tab != NULL) *tab = '\0';
      rest = tab != NULL ? tab + 1 : NULL;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[2], fields[1]);
    long size = 0, indexed_size = 0;
    char* bytes = ReadAll(path, &size);
    char* indexed = Latin1AsUtf8(bytes, size, &indexed_size);
    /* SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so the buffers must live until
       the step is done. They are freed at the end of each pass, and each parameter is bound again
       before its statement's next step. */
    sqlite3_bind_text(entry, 1, fields[4], -1, SQLITE_STATIC);
    sqlite3_bind_int(entry, 2, atoi(fields[2]));
    sqlite3_bind_int64(entry, 3, stamp);
    /* Missing comments are stored as an empty blob; a null pointer here would store NULL. */
    sqlite3_bind_blob(entry, 4, fields[5] != NULL ? fields[5] : "", fields[5] != NULL ? (int)strlen(fields[5]) : 0,
                      SQLITE_STATIC);
    sqlite3_bind_int64(entry, 5, size);
    Check(sqlite3_step(entry), db, "insert an entry");
    sqlite3_reset(entry);
    /* Must be read before the inserts below, which set the last rowid again. The same id then ties
       the source and the index row to the entry. */
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    sqlite3_bind_int64(source, 1, id);
    sqlite3_bind_blob(source, 2, bytes, (int)size, SQLITE_STATIC);
    Check(sqlite3_step(source), db, "insert a source");
    sqlite3_reset(source);
    sqlite3_bind_int64(index, 1, id);
    sqlite3_bind_text(index, 2, indexed, (int)indexed_size, SQLITE_STATIC);
    Check(sqlite3_step(index), db, "index a source");
    sqlite3_reset(index);
    Check(sqlite3_step(count), db, "count");
    sqlite3_reset(count);
    free(bytes);
    free(indexed);
  }
  free(manifest);
  sqlite3_finalize(entry);
  sqlite3_finalize(source);
  sqlite3_finalize(index);
  sqlite3_finalize(count);
  Check(sqlite3_exec(db, "COMMIT", NULL, NULL, NULL), db, "commit");
  sqlite3_close(db);
  printf("%.0f\n", Now() - start);
  return 0;
}
