/*
 * Checks how an address text becomes a HistoryAddress and how its leftover options become one
 * string for the database driver. A table of accepted texts feeds a single parameterized test that
 * compares each field. Refused texts must give both a false result and a reason. The quoting test
 * starts from a hand-filled address, so it does not depend on the parser.
 */
#include <gtest/gtest.h>

#include "history_address.h"

namespace qv::test {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

struct AddressCase {
  const char* text;
  const char* host;
  const char* database;
  const char* user;
  const char* password;
  Options options;
};

class AddressForms : public testing::TestWithParam<AddressCase> {};

// The options are compared as an ordered list: a port from the host part has to come before the
// query's sslmode. A host given in the query belongs in the host field and must not show up among
// the options.
TEST_P(AddressForms, ReadAsLibpqReadsThem) {
  const AddressCase& c = GetParam();
  HistoryAddress a;
  std::string error;
  ASSERT_TRUE(ParseHistoryAddress(c.text, a, error)) << error;
  EXPECT_EQ(a.host, c.host);
  EXPECT_EQ(a.database, c.database);
  EXPECT_EQ(a.user, c.user);
  EXPECT_EQ(a.password, c.password);
  EXPECT_EQ(a.options, c.options);
}

// In the row with two hosts, "[::1]:5432,backup:5433" splits into the hosts "::1,backup", without
// the brackets, and the ports "5432,5433" in the same order, while "p%40ss" decodes to "p@ss".
INSTANTIATE_TEST_SUITE_P(
    Table, AddressForms,
    testing::Values(
        AddressCase{"postgresql://qv@/history?host=/run/postgresql&port=5432",
                    "/run/postgresql",
                    "history",
                    "qv",
                    "",
                    {{"port", "5432"}}},
        AddressCase{"postgresql://db.example:5433/history?sslmode=require",
                    "db.example",
                    "history",
                    "",
                    "",
                    {{"port", "5433"}, {"sslmode", "require"}}},
        AddressCase{"postgres://%2Fvar%2Frun%2Fpg/h%20b", "/var/run/pg", "h b", "", "", {}},
        AddressCase{"postgresql://u:p%40ss@[::1]:5432,backup:5433/db",
                    "::1,backup",
                    "db",
                    "u",
                    "p@ss",
                    {{"port", "5432,5433"}}},
        AddressCase{"postgresql://", "", "", "", "", {}},
        AddressCase{"postgresql:///db?service=station", "", "db", "", "", {{"service", "station"}}},
        AddressCase{"service=history dbname = 'q v' user='o\\'neil'",
                    "",
                    "q v",
                    "o'neil",
                    "",
                    {{"service", "history"}}},
        AddressCase{"host=/tmp port=6000 connect_timeout=3",
                    "/tmp",
                    "",
                    "",
                    "",
                    {{"port", "6000"}, {"connect_timeout", "3"}}}));

TEST(HistoryAddress, UnreadableTextsAreRefusedWithTheReason) {
  // The error text is new for each input, so a reason left from the previous one cannot satisfy
  // the check.
  for (const char* text :
       {"", "   ", "just-a-name", "postgresql://h/db?sslmode", "postgresql://[::1/db",
        "postgresql://h/d%2", "postgresql://h/d%00b", "dbname='open"}) {
    HistoryAddress a;
    std::string error;
    EXPECT_FALSE(ParseHistoryAddress(text, a, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(HistoryAddress, DriverOptionsAreQuotedAndRefuseWhatTheDriverWouldSplit) {
  HistoryAddress a;
  a.options = {{"application_name", "it's a\\b"}, {"port", "5432"}};
  std::string options, error;
  ASSERT_TRUE(DriverConnectOptions(a, options, error));
  // Without the C++ escapes, the value it's a\b is expected as 'it\'s a\\b', and a semicolon
  // separates the options.
  EXPECT_EQ(options, "application_name='it\\'s a\\\\b';port='5432'");
  a.options = {{"application_name", "a;host=evil"}};
  EXPECT_FALSE(DriverConnectOptions(a, options, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qv::test
