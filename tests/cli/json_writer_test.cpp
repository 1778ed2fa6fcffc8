/*
 * Runs a table of documents through JsonWriter and compares the text, byte for byte, with the
 * indented output of QJsonDocument for an equal document. Each case pairs a callback that drives
 * the writer with a document built from Qt's own JSON types, so the expected text is not typed by
 * hand. The loop gives each case a new string and a new writer bound to it, so no nesting or
 * separator state passes from one case to the next.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace qv::cli {
namespace {

// Scripts read the listing's JSON as QJsonDocument has always printed it: the same document
// must give the same bytes. Members are written in name order, the order QJsonObject keeps.
TEST(JsonWriter, WritesTheBytesQJsonDocumentWrites) {
  std::string everyByte;  // the system's 8-bit text: Latin-1, NUL and controls included
  // The counter is an int because an 8-bit char cannot reach 256, the value that ends the loop.
  for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
  // The length is passed because the text begins with a NUL; reading up to a terminator would give
  // an empty string.
  const QString everyChar = QString::fromLatin1(everyByte.data(), qsizetype(everyByte.size()));

  const struct {
    const char* name;
    std::function<void(JsonWriter&)> write;
    QJsonDocument expected;
  } cases[] = {
      {"empty object", [](JsonWriter& w) { w.BeginObject(), w.EndObject(); },
       QJsonDocument(QJsonObject())},
      {"empty array", [](JsonWriter& w) { w.BeginArray(), w.EndArray(); },
       QJsonDocument(QJsonArray())},
      {"nesting, values and text",
       [&](JsonWriter& w) {
         w.BeginObject();
         w.Key("a").BeginArray();
         w.BeginObject();
         w.Key("x").Int(1);
         w.EndObject();
         w.BeginArray();
         w.Int(1);
         w.Int(2);
         w.EndArray();
         w.BeginArray();
         w.EndArray();
         w.BeginObject();
         w.EndObject();
         w.String("");
         w.EndArray();
         w.Key("b").Bool(false);
         w.Key("e").BeginArray();
         w.EndArray();
         // The smallest int is spelled as a subtraction because 2147483648 does not fit an int, so
         // negating that literal would give a wider type.
         w.Key("n").Int(-2147483647 - 1);
         w.Key("o").BeginObject();
         w.Key("p").BeginObject();
         w.Key("q").Bool(true);
         w.EndObject();
         w.EndObject();
         w.Key("s").String(everyByte);
         w.Key("z").Int(2147483647);
         w.EndObject();
       },
       QJsonDocument(QJsonObject{{"a", QJsonArray{QJsonObject{{"x", 1}}, QJsonArray{1, 2},
                                                  QJsonArray(), QJsonObject(), ""}},
                                 {"b", false},
                                 {"e", QJsonArray()},
                                 {"n", -2147483647 - 1},
                                 {"o", QJsonObject{{"p", QJsonObject{{"q", true}}}}},
                                 {"s", everyChar},
                                 {"z", 2147483647}})},
  };
  for (const auto& c : cases) {
    std::string out;
    JsonWriter writer(out);
    c.write(writer);
    const QByteArray expected = c.expected.toJson(QJsonDocument::Indented);
    EXPECT_EQ(out, expected.toStdString()) << c.name;
  }
}

}  // namespace
}  // namespace qv::cli
