// A throw-away PostgreSQL cluster for the tests: made with initdb in a temporary folder,
// reached only through a Unix socket there, run by the postgres user when the tests run as
// root (the server refuses root), stopped and removed at the end.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

class PgCluster {
 public:
  // Makes and starts the cluster; Ready() tells whether that worked, Problem() why not.
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool Ready() const { return problem_.empty(); }
  bool Running() const { return running_; }
  const std::string& Problem() const { return problem_; }
  // The connection URI of its "postgres" database in the Unix-socket form.
  std::string Uri() const;
  bool Start();
  bool Stop();

 private:
  bool Run(const std::string& program, const std::vector<std::string>& args);

  std::string bin_;     // the server's program folder
  std::string folder_;  // data, socket and log
  std::string problem_;
  bool running_ = false;
};

}  // namespace qv::test
