#pragma once
// A configured in-memory database at the current schema, for tests of queries and writers.
#include "db/sqlite.h"

Database open_test_database();
