/*
 * Feeds strings-file text to platform::StringsTable::parse and compares the resulting entries and
 * error state. One table holds input that must parse completely, across comments, escapes and
 * encodings; the other holds malformed input, where entries completed before the fault are kept
 * and the error names a line. A final test covers lookup and a file that cannot be read.
 */
#include "platform/foundation/StringsTable.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Entries = std::map<std::string, std::string>;

struct ParseCase {
    const char* label;
    // A std::string rather than a C string, because the UTF-16 inputs contain NUL bytes and are
    // built with an explicit length.
    std::string input;
    Entries expected;
};

TEST(StringsTable, ParsesEntriesEscapesAndComments) {
    const ParseCase cases[] = {
        {"plain entry", R"("hello" = "Hola";)", {{"hello", "Hola"}}},
        {"empty file", "", {}},
        {"only comments", "// one\n/* two\n lines */\n", {}},
        {"white space everywhere", " \t\n\"a\"\n=\r\n\"b\"\n ;\n\n", {{"a", "b"}}},
        {"comments between every token", "/*1*/\"a\"/*2*/=// 3\n\"b\"/* 4 */;// end", {{"a", "b"}}},
        {"comment markers inside quotes are text", R"("a" = "x // y /* z */";)", {{"a", "x // y /* z */"}}},
        {"quote and backslash", R"("q" = "say \"hi\" \\ back";)", {{"q", "say \"hi\" \\ back"}}},
        {"line controls", R"("c" = "a\nb\tc\rd";)", {{"c", "a\nb\tc\rd"}}},
        {"unknown escape stands for itself", R"("e" = "\a\'";)", {{"e", "a'"}}},
        {"lower-case \\u", R"("u" = "caf\u00e9";)", {{"u", "caf\xC3\xA9"}}},
        {"upper-case \\U", R"("u" = "\U05D0\U20AC";)", {{"u", "\xD7\x90\xE2\x82\xAC"}}},
        {"surrogate pair", R"("s" = "\uD83D\uDE00";)", {{"s", "\xF0\x9F\x98\x80"}}},
        {"lone high surrogate", R"("s" = "\uD83Dx";)", {{"s", "\xEF\xBF\xBDx"}}},
        {"high surrogate before a plain \\u", R"("s" = "\uD83D\u0041";)", {{"s", "\xEF\xBF\xBD" "A"}}},
        {"lone low surrogate", R"("s" = "\uDE00";)", {{"s", "\xEF\xBF\xBD"}}},
        {"raw UTF-8 and a raw line break", "\"k\" = \"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\nnext\";",
         {{"k", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\nnext"}}},
        {"later entry wins", R"("a" = "1"; "a" = "2";)", {{"a", "2"}}},
        {"empty key and value", R"("" = "";)", {{"", ""}}},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
        {"UTF-16 little endian", std::string("\xFF\xFE\"\0a\0\"\0=\0\"\0\xE9\0\"\0;\0", 18), {{"a", "\xC3\xA9"}}},
        {"UTF-16 big endian with a pair", std::string("\xFE\xFF\0\"\0a\0\"\0=\0\"\xD8\x3D\xDE\x00\0\"\0;", 20),
         {{"a", "\xF0\x9F\x98\x80"}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto table = platform::StringsTable::parse(testCase.input);
        // Printing the parser's own message shows which line it objected to when a case fails.
        EXPECT_TRUE(table.ok()) << table.error();
        EXPECT_EQ(table.entries(), testCase.expected);
    }
}

struct FaultCase {
    const char* label;
    std::string input;
    // An entry counts only once its semicolon has been read, so the one containing the fault is
    // left out, and so is anything after it.
    Entries keptBeforeTheFault;
    std::string errorStartsWith;
};

TEST(StringsTable, MalformedFileKeepsWhatCameBeforeTheFault) {
    const FaultCase cases[] = {
        {"missing semicolon", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", {{"a", "1"}}, "line 3: expected ';'"},
        {"missing equals", "\"a\" = \"1\";\n\"b\" \"2\";", {{"a", "1"}}, "line 2: expected '='"},
        {"unquoted key", "\"a\" = \"1\";\nb = \"2\";", {{"a", "1"}}, "line 2: expected a quoted key"},
        {"missing value", "\"a\" = ;", {}, "line 1: expected a quoted value"},
        {"text never closed", "\"a\" = \"1\";\n\"b\" = \"2;\n", {{"a", "1"}}, "line 2: a quoted text is not closed"},
        {"comment never closed", "\"a\" = \"1\";\n/* open", {{"a", "1"}}, "line 2: a /* comment is not closed"},
        {"short \\u escape", R"("a" = "1"; "b" = "\u12G4";)", {{"a", "1"}}, "line 1: a \\u escape"},
        {"backslash at the end", "\"a\" = \"\\", {}, "line 1: a quoted text is not closed"},
        {"stray text after the last entry", "\"a\" = \"1\"; garbage", {{"a", "1"}}, "line 1: expected a quoted key"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto table = platform::StringsTable::parse(testCase.input);
        EXPECT_FALSE(table.ok());
        // Only the beginning is compared, which leaves the rest of the message free to change.
        EXPECT_TRUE(table.error().starts_with(testCase.errorStartsWith)) << table.error();
        EXPECT_EQ(table.entries(), testCase.keptBeforeTheFault);
    }
}

TEST(StringsTable, LookupAndUnreadableFile) {
    auto table = platform::StringsTable::parse(R"("k" = "v";)");
    EXPECT_EQ(table.lookup("k"), "v");
    // A missing key gives an empty result, which a caller can tell from a key whose value is an
    // empty text.
    EXPECT_FALSE(table.lookup("missing"));

    auto missing = platform::StringsTable::load("/nonexistent/folder/Localizable.strings");
    // A file that cannot be opened is reported through the same error state as a malformed one,
    // with no entries, so callers need only one check.
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.entries().empty());
}

}  // namespace
