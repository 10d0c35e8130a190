// The script list: its order, what it refuses, and its file in both encodings.
#include "host/app/name_lists.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

namespace qova {
namespace {

TEST(ScriptList, SortedWithoutRegardToCaseAndOnlyFromTheScriptsFolder) {
  ScriptList list;
  EXPECT_TRUE(list.Assign({"b.pas", "A.pas", "c.pas", "../evil.pas", "/etc/x.pas", "sub/ok.pas"}) ==
              QStringList({"../evil.pas", "/etc/x.pas"}));
  EXPECT_EQ(list.names(), QStringList({"A.pas", "b.pas", "c.pas", "sub/ok.pas"}));
  list.Add("B0.pas");
  EXPECT_EQ(list.names().indexOf("B0.pas"), 2);
  EXPECT_FALSE(list.Add("a/../../x.pas"));
  list.RemoveAt(99);  // nothing selected: nothing removed
  EXPECT_EQ(list.size(), 5);
  // The refused names are not run, but they are the operator's lines: saved back, after the list.
  EXPECT_EQ(list.ToSave(),
            QStringList({"A.pas", "b.pas", "B0.pas", "c.pas", "sub/ok.pas", "../evil.pas", "/etc/x.pas"}));
}

TEST(NameListFile, ReadsCp1251OrUtf8AndWritesCp1251WithCrLf) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("Scripts.list").toStdString();
  std::ofstream(path, std::ios::binary)
      << "\xEF\xF0\xE8\xE2\xE5\xF2.pas\n\nb.pas\r\n";  // CP1251, a blank line
  QStringList names;
  std::string error;
  ASSERT_TRUE(LoadNameList(path, names, error));
  EXPECT_EQ(names, QStringList({QString::fromUtf8("привет.pas"), "b.pas"}));

  ASSERT_TRUE(SaveNameList(path, names, error));
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "\xEF\xF0\xE8\xE2\xE5\xF2.pas\r\nb.pas\r\n");

  // UTF-8 as editors save it, with or without a byte-order mark, and every kind of line end.
  for (const char* text : {"привет.pas\n", "\xEF\xBB\xBFпривет.pas\r\n",
                           "\xEF\xBB\xBF"
                           "a.pas",
                           "привет.pas\ra.pas\r", "a.pas\r\rпривет.pas"}) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(LoadNameList(path, names, error));
    QStringList expected;
    if (std::string(text).find("привет") != std::string::npos)
      expected.push_back(QString::fromUtf8("привет.pas"));
    if (std::string(text).find("a.pas") != std::string::npos) expected.push_back("a.pas");
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected) << text;
  }
  EXPECT_FALSE(LoadNameList(path + ".missing", names, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qova
