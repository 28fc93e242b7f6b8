// Start-up cost of the database core: a fresh schema and the title-key normalisation that the
// library store runs for every game.
#include <benchmark/benchmark.h>

#include "db/database.h"
#include "db/migrations.h"
#include "db/titles.h"

static void BM_NewDatabaseSchema(benchmark::State& state) {
  for (auto _ : state) {
    auto opened = open_database(DatabaseLocation{});
    auto line = run_migrations(opened->db);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_NewDatabaseSchema);

static void BM_NormalizeTitleKey(benchmark::State& state) {
  const char* names[] = {"DOOM Eternal – Deluxe Edition", "Marvel's Spider-Man 2", "Gran Turismo™ 7 PS5",
                         "The Witcher 3: Wild Hunt - Game of the Year Edition"};
  for (auto _ : state)
    for (const char* n : names) benchmark::DoNotOptimize(normalize_title_key(n));
}
BENCHMARK(BM_NormalizeTitleKey);
