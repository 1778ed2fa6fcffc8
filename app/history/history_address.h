// Where the shared history lives: a PostgreSQL connection written as psql takes it, either a
// URI ("postgresql://user@host:5432/db?sslmode=require", the Unix-socket form
// "postgresql://user@/db?host=/run/postgresql" included) or "key=value" words
// ("service=history dbname=qv"). What is not given is left to libpq (PGHOST, PGSERVICEFILE,
// PGPASSFILE and the rest of its environment).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv {

struct HistoryAddress {
  std::string host;  // a name, an address, or a socket folder (beginning with "/")
  std::string database;
  std::string user;
  std::string password;
  // Every other connection keyword in the order given ("port", "service", "sslmode", ...).
  std::vector<std::pair<std::string, std::string>> options;
};

// False with the reason when the text is neither form.
bool ParseHistoryAddress(const std::string& text, HistoryAddress& address, std::string& error);

// The options as Qt's PostgreSQL driver takes them: "key=value" joined by ";", each value
// quoted as libpq reads it. False when a value holds ";", which that driver cannot pass.
bool DriverConnectOptions(const HistoryAddress& address, std::string& options, std::string& error);

}  // namespace qv
