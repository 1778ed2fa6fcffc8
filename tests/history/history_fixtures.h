// Stores for the history tests: a SQLite file in a temporary folder, or a fresh database of
// one throw-away PostgreSQL cluster shared by the tests of a program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "history_record.h"
#include "history_store.h"
#include "pg_cluster.h"
#include "temp_dir.h"

namespace qv::test {

// The cluster of this test program, started at its first use; null (with the reason) when no
// server can be started here.
PgCluster* SharedCluster(std::string& problem);
// A new, empty database of that cluster; its connection URI.
std::string FreshPgDatabase(PgCluster& cluster);

// An attempt whose texts all differ with n.
AttemptRecord SampleAttempt(int n);

enum class Backend { Sqlite, Postgres };

class StoreOnBackend : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  // Opens the test's store (again); fails the test when it cannot be opened.
  std::unique_ptr<HistoryStore> Open();
  // SQL run directly on the test's database, before any store opened it.
  void Exec(const std::vector<std::string>& statements);

  TempDir temp_;
  std::string sqlitePath_;
  std::string pgUri_;
};

std::string BackendName(const testing::TestParamInfo<Backend>& info);

}  // namespace qv::test
