// The update history in a database through Qt SQL: a SQLite file on this computer, or a
// PostgreSQL database that many stations share. Opening creates the tables, or brings those of
// an older version of the program up to date (the schema_version table says which it is).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history_address.h"
#include "history_record.h"

namespace qv {

class HistoryStore {
 public:
  static constexpr int32_t kSchemaVersion = 2;

  // Null with the reason when the store cannot be opened or its schema brought up to date.
  static std::unique_ptr<HistoryStore> OpenSqlite(const std::string& path, std::string& error);
  static std::unique_ptr<HistoryStore> OpenPostgres(const HistoryAddress& address,
                                                    std::string& error);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // In one transaction; an attempt whose id is stored already is left as it is.
  bool AddAttempts(const std::vector<AttemptRecord>& records, std::string& error);
  // Merged with what is stored: the earliest first sighting, the latest last one (and its
  // station, port and ID code).
  bool AddSightings(const std::vector<UnitSighting>& sightings, std::string& error);
  // The attempts that pass the filter, oldest first, one at a time.
  bool ForEachAttempt(const HistoryFilter& filter,
                      const std::function<void(const AttemptRecord&)>& each,
                      std::string& error) const;
  bool Attempts(const HistoryFilter& filter, std::vector<AttemptRecord>& records,
                std::string& error) const;
  bool Sightings(std::vector<UnitSighting>& sightings, std::string& error) const;
  bool RemoveAttempts(const std::vector<std::string>& ids, std::string& error);
  bool RemoveSightings(const std::vector<UnitSighting>& sightings, std::string& error);
  int32_t SchemaVersion() const { return schemaVersion_; }

 private:
  HistoryStore(QString connection, bool postgres);
  bool Open(std::string& error);
  bool Migrate(std::string& error);
  bool InTransaction(const std::function<bool(std::string&)>& work, std::string& error);
  // Text as the database holds it, and back.
  QString Escaped(QString text) const;
  QString Unescaped(const QString& text) const;
  QString Stored(const std::string& text) const;
  std::string Read(const QString& text) const;
  QString UnitKey(const UnitSighting& sighting) const;

  QString connection_;
  bool postgres_;
  int32_t schemaVersion_ = 0;
};

}  // namespace qv
