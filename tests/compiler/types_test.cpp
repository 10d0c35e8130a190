// The type reader: aliases, enumerations, array reuse, record layout, procedural types, the order in
// which used types enter the module, and the errors of the TYPE syntax.
#include <gtest/gtest.h>

#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

TEST(TypeReader, AliasResolvesToItsTargetEverywhere) {
  // TOther names TMyInt, yet both resolve straight to the final target, and an alias takes no
  // slots of its own.
  DeclarationState s("type TMyInt = INTEGER; TOther = TMyInt;");
  Compiler& c = s.compiler;
  ASSERT_TRUE(c.ReadTypeSection());
  const int32_t myInt = c.LookupType("TMYINT");
  const int32_t other = c.LookupType("TOTHER");
  ASSERT_GE(myInt, 0);
  EXPECT_EQ(c.DeclaredTypes()[myInt]->baseType, tcAlias);
  EXPECT_EQ(c.DeclaredTypes()[myInt]->aliasTarget, c.DeclaredTypes()[6].get());  // LONGINT, not INTEGER
  EXPECT_EQ(c.DeclaredTypes()[myInt]->slotCount, 0u);
  EXPECT_EQ(c.DeclaredTypes()[other]->aliasTarget, c.DeclaredTypes()[6].get());
  // Using an alias, INTEGER (declared type 7) or LONGINT itself all give the same used index, so
  // the used list holds a single entry.
  const int32_t longint = c.UseType(6);
  EXPECT_EQ(c.UseType(myInt), longint);
  EXPECT_EQ(c.UseType(7), longint);
  EXPECT_EQ(c.UseType(other), longint);
  EXPECT_EQ(c.UsedTypeList().size(), 1u);
}

TEST(TypeReader, RecordLayoutIsFlat) {
  DeclarationState s;
  Compiler& c = s.compiler;
  ASSERT_NE(c.DeclareTypeFromText("TA", "record x, y: byte; end"), nullptr);
  TypeDecl* b = c.DeclareTypeFromText("TB", "record p: longint; q: TA; r: string; end");
  ASSERT_NE(b, nullptr);
  // The nested record stays one field of TB, but its slots are laid out inline: P at slot 0, Q's
  // two slots at 1 and 2, R at 3, four in all.
  ASSERT_EQ(b->fields.size(), 3u);
  EXPECT_EQ(b->fields[0].slotOffset, 0u);
  EXPECT_EQ(b->fields[1].slotOffset, 1u);
  EXPECT_EQ(b->fields[2].slotOffset, 3u);
  EXPECT_EQ(b->slotCount, 4u);
  // Field names are stored uppercased.
  EXPECT_EQ(b->fields[1].name, "Q");
}

TEST(TypeReader, ProceduralTypeKeepsDeclarationNumbersUntilUsed) {
  DeclarationState s;
  Compiler& c = s.compiler;
  TypeDecl* f = c.DeclareTypeFromText("TF", "function (a: INTEGER; var b, c: string): STRING");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->procType);
  // Before use, the string holds declared type numbers: 10 for STRING and 7 for INTEGER, the
  // result first, then @ or ! for each parameter.
  EXPECT_EQ(f->procType->declaration, "10 @A 7 !B 10 !C 10");
  TypeDecl* p = c.DeclareTypeFromText("TP", "procedure");
  ASSERT_NE(p, nullptr);
  // A procedure with no parameters and no result gives just "-1".
  EXPECT_EQ(p->procType->declaration, "-1");

  // Using the type rewrites its string to used indexes: 10 becomes 0, and 7 becomes 1 because
  // INTEGER resolves to LONGINT.
  c.UseType(c.LookupType("TF"));
  // STRING entered first (the result), then LONGINT, then the procedural type itself.
  EXPECT_EQ(f->procType->declaration, "0 @A 1 !B 0 !C 0");
  EXPECT_EQ(c.UsedTypeList().back(), f);
}

TEST(TypeReader, ComponentsEnterUsedTypesFirst) {
  DeclarationState s;
  Compiler& c = s.compiler;
  TypeDecl* inner = c.DeclareTypeFromText("TInner", "record a: byte; end");
  TypeDecl* outer = c.DeclareTypeFromText("TOuter", "record list: array of TInner; end");
  ASSERT_TRUE(inner && outer);
  // Using TOuter enters its components first: BYTE for TInner's field, TInner, the anonymous array
  // (whose extension holds its element's index 1), and TOuter at 3. The field's type becomes the
  // array's used index 2.
  EXPECT_EQ(c.UseType(c.LookupType("TOUTER")), 3);
  ASSERT_EQ(c.UsedTypeList().size(), 4u);
  EXPECT_EQ(c.UsedTypeList()[0]->baseType, tcU8);
  EXPECT_EQ(c.UsedTypeList()[1], inner);
  EXPECT_EQ(c.UsedTypeList()[2]->baseType, tcArray);
  EXPECT_EQ(c.UsedTypeList()[2]->extension, 1);
  EXPECT_EQ(c.UsedTypeList()[3], outer);
  EXPECT_EQ(outer->fields[0].fieldType, 2);
  // A second use finds the entry already present and adds nothing.
  EXPECT_EQ(c.UseType(c.LookupType("TOUTER")), 3);

  // A base type is entered only once and without a name; it shares its entry with a declared type
  // of the same base, as S32 does with INTEGER.
  const int32_t pointer = c.UseBaseType(tcPointer);
  EXPECT_EQ(c.UseBaseType(tcPointer), pointer);
  EXPECT_EQ(c.UsedTypeList()[pointer]->name, "");
  EXPECT_EQ(c.UseBaseType(tcS32), c.UseType(c.LookupType("INTEGER")));
}

TEST(TypeReader, AnonymousArraysAreSharedNamedOnesAreNot) {
  DeclarationState s("array of integer; array of integer; type A1 = array of integer; A2 = array of integer;");
  Compiler& c = s.compiler;
  // The two leading anonymous types are read one at a time, with SkipToken stepping over each
  // semicolon.
  const int32_t first = c.ReadTypeStage();
  c.SkipToken();
  EXPECT_EQ(c.ReadTypeStage(), first);
  c.UseType(first);  // once used, the used array is the one found
  c.SkipToken();
  ASSERT_TRUE(c.ReadTypeSection());
  // Named arrays each get their own type, even when they are identical to each other and to the
  // anonymous one.
  EXPECT_NE(c.LookupType("A1"), c.LookupType("A2"));
  EXPECT_NE(c.LookupType("A1"), first);
}

TEST(TypeReader, EnumerationDeclaresItsValues) {
  DeclarationState s("type TColor = (red, green, blue);");
  Compiler& c = s.compiler;
  ASSERT_TRUE(c.ReadTypeSection());
  const int32_t color = c.LookupType("TCOLOR");
  // The extension holds the highest ordinal, 2 for three values; declPos is 15, where the opening
  // parenthesis stands counting from 1.
  EXPECT_EQ(c.DeclaredTypes()[color]->extension, 2);
  EXPECT_EQ(c.DeclaredTypes()[color]->declPos, 15);
  const char* names[] = {"RED", "GREEN", "BLUE"};
  for (int i = 0; i < 3; ++i) {
    // Each value becomes a constant of the enumeration's type, starting at constant index 2,
    // stored as four little-endian bytes holding its ordinal.
    const ConstDecl& value = *c.DeclaredConstants()[2 + i];
    EXPECT_EQ(value.name, names[i]);
    EXPECT_EQ(value.value.type, color);
    EXPECT_EQ(value.value.value, std::string(1, static_cast<char>(i)) + std::string(3, '\0'));
  }
}

TEST(TypeReader, Errors) {
  // Every row must fail with exactly these messages: an unknown array element type gives two
  // errors, a record needs at least one field and a semicolon after its last field, and "set of"
  // is not read as a type.
  struct Case {
    const char* script;
    std::vector<std::string> messages;
  } cases[] = {
      {"type r = record a: integer end; begin end.", {"1:28: [Error] : Semicolon (';') expected"}},
      {"type r = record end; begin end.", {"1:17: [Error] : Identifier expected"}},
      {"type r = record a: byte; b, a: byte; end; begin end.", {"1:30: [Error] : Duplicate identifier ''"}},
      {"type r = record a, a: byte; end; begin end.", {"1:21: [Error] : Duplicate identifier ''"}},
      {"type r = record a: nothing; end; begin end.", {"1:20: [Error] : Unknown type 'nothing'"}},
      {"type a = array [1..5] of integer; begin end.", {"1:16: [Error] : 'OF' expected"}},
      {"type a = array of Nothing; begin end.",
       {"1:19: [Error] : Unknown type 'Nothing'", "1:19: [Error] : Unknown identifier ''"}},
      {"type c = (red, green); d = (Blue, red); begin end.", {"1:35: [Error] : Duplicate identifier 'RED'"}},
      {"type c = (); begin end.", {"1:11: [Error] : Identifier expected"}},
      {"type c = (a b); begin end.", {"1:13: [Error] : Close round expected"}},
      {"type s = set of byte; begin end.", {"1:10: [Error] : Identifier expected"}},
      {"type p = function(a: integer); begin end.", {"1:30: [Error] : colon (':') expected"}},
      {"type p = procedure(a: nothing); begin end.", {"1:23: [Error] : Unknown identifier 'nothing'"}},
      {"type p = procedure(a: integer b: byte); begin end.", {"1:31: [Error] : Semicolon (';') expected"}},
      {"type t = integer; t = byte; begin end.", {"1:19: [Error] : Duplicate identifier 't'"}},
      {"type t integer; begin end.", {"1:8: [Error] : is ('=') expected"}},
      {"type t = integer begin end.", {"1:18: [Error] : Semicolon (';') expected"}},
      {"type ; begin end.", {"1:6: [Error] : Identifier expected"}},
  };
  for (const Case& c : cases) {
    CompileResult r = Compile(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.messages, c.messages) << c.script;
  }
}

}  // namespace
}  // namespace qova::test
