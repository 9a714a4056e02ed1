// The compiled scripts: the "_CPC" loader, the variables, and the interpreter's words run on
// objects of a small world (operands, sounds, phantoms, objects, splits, broken code).
#include "engine/core/script.h"

#include <gtest/gtest.h>

#include "engine/core/behaviour_helpers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/engine/core/script_test_support.h"

namespace {

using namespace script_test;

// Scripts are written as raw words. A sound is 7, 5, a variable index and three operands: number,
// loop and restart. An operand is either a marker of -1 with a value, or a variable index with a
// property name. A declaration is 1111, a name and a type number. The first word 6 addresses
// phantoms and 7 addresses objects; the second selects the operation, and for the operations the
// third is the variable.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineClass(0, test_world::BrickShape(12));
    W.DefineClass(6, test_world::CapsuleShape(157));
    Brick = W.Spawn(0, 12, 200, 100);
    ASSERT_NE(Brick, nullptr);
    Script = std::make_unique<TGPCode>(Brick, W.K);
  }
  // Loads one ONCOLLISION section (after a VAR section, when given) and runs it.
  void RunCollision(const Code& Words, const Code& Vars = {}) {
    // Startup has to come before the section runs, because the VAR section creates the variables
    // that the words address by index. Four are built in, so the first declared one has index 4.
    std::vector<std::pair<int32_t, Code>> S;
    if (!Vars.empty()) S.push_back({kVar, Vars});
    S.push_back({kCollision, Words});
    Script->LoadFromBytes(Cpc(S));
    Script->RunStartup();
    Script->ExecuteCodeLine(Script->GetLine("ONCOLLISION"));
  }
  std::vector<TQueuedSound> Sounds() { return QueuedSounds(W.K->Commands); }

  TScriptWorld W;
  TGPObject* Brick = nullptr;
  std::unique_ptr<TGPCode> Script;
};

// Type names match in any case, but an unknown one gives -1. Section numbers run from 1 to 13; the
// numbers on either side give an empty name instead of an error.
TEST(ScriptVocabulary, TypeNamesCompareInUpperCaseAndSectionsAreNumbered) {
  EXPECT_EQ(TypeOfName("integer"), 1);
  EXPECT_EQ(TypeOfName("TGPObject"), 7);
  EXPECT_EQ(TypeOfName("TgpPhantom"), 6);
  EXPECT_EQ(TypeOfName("WORD"), -1);
  EXPECT_EQ(SectionName(1), "VAR");
  EXPECT_EQ(SectionName(11), "ONCOLLISION");
  EXPECT_EQ(SectionName(13), "ONMODIFICATION");
  EXPECT_EQ(SectionName(0), "");
  EXPECT_EQ(SectionName(14), "");
}

// Compiled words refer to these variables by index, so their order is part of the format. MYNATION
// exists here but resolves to nothing.
TEST_F(ScriptTest, BuiltInVariablesHaveFixedIndices) {
  ASSERT_EQ(Script->Variables.Count(), 4);
  EXPECT_EQ(Script->Variables[kSelf].Name, "SELF");
  EXPECT_EQ(Script->Variables[kSelf].VarType, vtObject);
  EXPECT_EQ(Script->Resolve(Script->Variables[kSelf].Data), Brick);
  EXPECT_EQ(Script->Variables[kKernel].Name, "KERNEL");
  EXPECT_EQ(Script->Resolve(Script->Variables[kKernel].Data), W.K);
  EXPECT_EQ(Script->Variables[kMyNation].Name, "MYNATION");
  EXPECT_EQ(Script->Resolve(Script->Variables[kMyNation].Data), nullptr);
  EXPECT_EQ(Script->Variables[kMap].Name, "MAP");
  EXPECT_EQ(Script->Resolve(Script->Variables[kMap].Data), W.Map);

  // The fixed indices hold only with both an owner and a kernel. Without an owner SELF is not
  // added and KERNEL moves to index 0; without a kernel a single variable is left.
  TGPCode NoOwner(nullptr, W.K);
  EXPECT_EQ(NoOwner.Variables.Count(), 3);
  EXPECT_EQ(NoOwner.Variables[0].Name, "KERNEL");
  TGPCode NoKernel(Brick, nullptr);
  EXPECT_EQ(NoKernel.Variables.Count(), 1);
}

TEST_F(ScriptTest, DeclaredVariablesFollowAndARepeatedNameAborts) {
  RunCollision({}, Cat({{1111}, Str("BURST"), {6}, {1111}, Str("N"), {1}, {1111}, Str("flag"), {4}}));
  ASSERT_EQ(Script->Variables.Count(), 7);
  EXPECT_EQ(Script->Variables[4].Name, "BURST");
  EXPECT_EQ(Script->Variables[4].VarType, vtPhantom);
  EXPECT_EQ(Script->Variables[5].Size, 4);
  EXPECT_EQ(Script->Variables[6].Size, 1);
  try {
    // The type differs from the declared one, 7 instead of 6, so the name alone decides that this
    // is a repeat.
    Script->AddVariable(std::make_unique<TVariable>("BURST", 7));
    FAIL() << "no error";
  } catch (const EAbort& E) {
    EXPECT_EQ(E.Message(), "Repeated name");
  }
  // Names compare exactly: another case is another variable.
  EXPECT_NO_THROW(Script->AddVariable(std::make_unique<TVariable>("Burst", 7)));
}

// Each case is one ONCOLLISION section; the sounds it queues show what its operands read.
TEST_F(ScriptTest, WordCases) {
  // The sound is placed at the brick's centre, which the half sizes give, so the pattern size is
  // set before the expected point is worked out.
  Brick->SetPatternWidth(32);
  Brick->SetPatternHeight(16);
  const int32_t CX = 200 + Brick->HalfWidth, CY = 100 + Brick->HalfHeight;
  struct TCase {
    const char* Name;
    Code Vars;
    Code Words;
    std::vector<int32_t> Indices;  // sound numbers queued, in order
  };
  // This sound follows the instruction under test in several cases. If it is queued, the reader
  // used up the right number of words and went on at the next instruction.
  const Code Sound1 = Cat({{7, 5, kSelf}, Lit(1), Lit(0), Lit(1)});
  // A string takes one word for its length and one for each started group of four characters: 4
  // characters need 1 + 1 = 2 words, 5 need 1 + 2 = 3, and an empty one needs 1. Operands that
  // cannot be read as a number count as 0. An instruction without an emitter still consumes its
  // operands, so the next one runs. Code that stops in the middle of an instruction drops that
  // instruction without an error.
  const TCase Cases[] = {
      {"literal operand", {}, Cat({{7, 5, kSelf}, Lit(40), Lit(0), Lit(1)}), {40}},
      {"property operand gives the object's X", {}, Cat({{7, 5, kSelf}, Prop(kSelf, "X"), Lit(0), Lit(1)}), {200}},
      {"property names ignore case", {}, Cat({{7, 5, kSelf}, Prop(kSelf, "y"), Lit(0), Lit(1)}), {100}},
      {"a declared INTEGER reads 0", Cat({{1111}, Str("N"), {1}}), Cat({{7, 5, kSelf}, Prop(4, "X"), Lit(0), Lit(1)}), {0}},
      {"an unknown property reads 0", {}, Cat({{7, 5, kSelf}, Prop(kSelf, "NOPE"), Lit(0), Lit(1)}), {0}},
      {"a real property is not ordinal", {}, Cat({{7, 5, kSelf}, Prop(kSelf, "DGCA"), Lit(0), Lit(1)}), {0}},
      {"the kernel has no such property", {}, Cat({{7, 5, kSelf}, Prop(kKernel, "X"), Lit(0), Lit(1)}), {0}},
      {"a string of 4 takes two words", {}, Cat({{7, 5, kSelf}, Prop(kSelf, "ABCD"), Lit(0), Lit(1), Sound1}), {0, 1}},
      {"a string of 5 takes three words", {}, Cat({{7, 5, kSelf}, Prop(kSelf, "ABCDE"), Lit(0), Lit(1), Sound1}), {0, 1}},
      {"an empty string takes one word", {}, Cat({{7, 5, kSelf}, Prop(kSelf, ""), Lit(0), Lit(1), Sound1}), {0, 1}},
      {"other words are skipped one by one", {}, Cat({{5, 9, 1, 0, 12}, Sound1, {3}, Sound1}), {1, 1}},
      {"an unknown second word does nothing", {}, Cat({{7, 9}, Sound1, {6, 0}, Sound1}), {1, 1}},
      {"cut short in its operands", {}, Cat({Sound1, {7, 5, kSelf, -1}}), {1}},
      {"cut short in a string", {}, Cat({Sound1, {7, 5, kSelf, kSelf, 8, 0x53534150}}), {1}},
      {"the sound number keeps its low 16 bits", {}, Cat({{7, 5, kSelf}, Lit(0x12345), Lit(0), Lit(1)}), {0x2345}},
      {"no emitter: nothing", {}, Cat({{7, 5, kMyNation}, Lit(3), Lit(0), Lit(1), Sound1}), {1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    W.K->Commands.Clear();
    // A fresh script brings back the four built-in variables alone, so a variable declared by one
    // case is not there in the next.
    Script = std::make_unique<TGPCode>(Brick, W.K);
    RunCollision(C.Words, C.Vars);
    const std::vector<TQueuedSound> Q = Sounds();
    ASSERT_EQ(Q.size(), C.Indices.size());
    for (size_t I = 0; I < Q.size(); ++I) {
      // The upper half of the sound word is filled with ones and the lower half holds the number:
      // 40 becomes 0xFFFF0028, and 0x12345 is cut to 0xFFFF2345.
      EXPECT_EQ(Q[I].SoundWord, 0xFFFF0000u | static_cast<uint16_t>(C.Indices[I]));
      EXPECT_EQ(Q[I].Emitter, Brick);
      EXPECT_EQ(Q[I].X, CX);
      EXPECT_EQ(Q[I].Y, CY);
      EXPECT_EQ(Q[I].Extra, 1);
      EXPECT_EQ(Q[I].Loop, 0);
      EXPECT_EQ(Q[I].Restart, 1);
    }
  }
}

TEST_F(ScriptTest, PropertyOperandRemembersItsName) {
  RunCollision(Cat({{7, 5, kSelf}, Prop(kSelf, "X"), Lit(0), Lit(1)}));
  EXPECT_EQ(Script->Variables[kSelf].PropName, "X");
}

TEST_F(ScriptTest, SoundTakesLoopAndRestartAndTheScriptKernel) {
  RunCollision(Cat({{7, 5, kSelf}, Lit(2), Lit(1), Lit(0)}));
  const std::vector<TQueuedSound> Q = Sounds();
  ASSERT_EQ(Q.size(), 1u);
  EXPECT_EQ(Q[0].Loop, 1);
  EXPECT_EQ(Q[0].Restart, 0);
  EXPECT_EQ(ScriptKernel(), W.K);
}

// Bad indices and impossible string lengths raise an error, unlike code that is merely cut short.
// The word in the message counts from 0: in 7, 5, kSelf, kSelf, 257 the length is word 4.
TEST_F(ScriptTest, BrokenCodeRaisesClearErrors) {
  struct TCase {
    const char* Name;
    Code Words;
    std::string Message;
  };
  const TCase Cases[] = {
      {"variable out of range", Cat({{7, 5, 99}, Lit(1), Lit(0), Lit(1)}), "List index out of bounds (99)"},
      {"negative variable", {6, 1, -5, 3, 5}, "List index out of bounds (-5)"},
      {"operand variable out of range", Cat({{7, 5, kSelf}, Prop(42, "X"), Lit(0), Lit(1)}),
       "List index out of bounds (42)"},
      {"string too long", {7, 5, kSelf, kSelf, 257}, "TGPCode: a string of 257 characters at word 4"},
      {"negative string length", {1111, -1, 1}, "TGPCode: a string of -1 characters at word 1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Script = std::make_unique<TGPCode>(Brick, W.K);
    try {
      RunCollision(C.Words);
      ADD_FAILURE() << "no error";
    } catch (const plat::Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

// The VAR section declares variable 4 and binds it to the map as owner and to class 5; this makes
// no phantom yet. The first parameter instruction makes it and sets X from the brick, 200; the
// second finds it alive and sets Y to 77.
TEST_F(ScriptTest, APhantomIsMadeOnceThenRestartedAndForgottenWhenItGoesBack) {
  const Code Vars = Cat({{1111}, Str("BURST"), {6}, {6, 1, 4, kMap, 5}});
  const Code Words = Cat({{6, 2, 4}, Lit(2), Prop(kSelf, "X"), {6, 2, 4}, Lit(3), Lit(77)});
  RunCollision(Words, Vars);
  TVariable& Burst = Script->Variables[4];
  EXPECT_EQ(Burst.IDClass, 5);
  EXPECT_EQ(Script->Resolve(Burst.Owner), W.Map);
  auto* P = dynamic_cast<TGPPhantom*>(Script->Resolve(Burst.Data));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->IDClass, 5);
  EXPECT_EQ(P->GetX(), 200);
  EXPECT_EQ(P->GetY(), 77);
  EXPECT_GE(W.Map->AttachedEffects->IndexOf(P), 0);

  // Again while it lives: the same phantom, restarted.
  P->Frame = 3;
  Script->ExecuteCodeLine(Script->GetLine("ONCOLLISION"));
  EXPECT_EQ(Script->Resolve(Burst.Data), P);
  EXPECT_EQ(P->Frame, 0);

  // Back in the pool and taken by another script: this one makes a fresh phantom rather
  // than moving the other script's one.
  W.K->ReleaseStructure(1, P);
  // The variable holds a reference that goes stale when the phantom is recycled, even though the
  // object itself stays in memory.
  EXPECT_EQ(Script->Resolve(Burst.Data), nullptr);
  TGPObject* Other = W.Spawn(0, 12, 300, 300);
  TGPCode OtherScript(Other, W.K);
  OtherScript.LoadFromBytes(Cpc({{kVar, Vars}, {kCollision, Words}}));
  OtherScript.RunStartup();
  OtherScript.ExecuteCodeLine(OtherScript.GetLine("ONCOLLISION"));
  // The other script gets the very phantom the first one used. The first must now make a new one;
  // otherwise it would pull the other script's effect from X 300 to its own 200.
  EXPECT_EQ(OtherScript.Resolve(OtherScript.Variables[4].Data), P);
  Script->ExecuteCodeLine(Script->GetLine("ONCOLLISION"));
  TGPStructure* Fresh = Script->Resolve(Burst.Data);
  ASSERT_NE(Fresh, nullptr);
  EXPECT_NE(Fresh, P);
  EXPECT_EQ(P->GetX(), 300);
}

// MYNATION resolves to nothing here, so the bind leaves no owner and the parameter instruction is
// passed over without an error.
TEST_F(ScriptTest, APhantomWithoutOwnerIsNotMade) {
  RunCollision(Cat({{6, 2, 4}, Lit(2), Lit(5)}), Cat({{1111}, Str("B"), {6}, {6, 1, 4, kMyNation, 5}}));
  EXPECT_EQ(Script->Resolve(Script->Variables[4].Data), nullptr);
}

// Attaching makes the phantom itself, since no parameter instruction ran before. Mode 4 puts it at
// the brick's lower edge, 100 + 16 = 116.
TEST_F(ScriptTest, PhantomAttachPlacesItOnTheTarget) {
  Brick->SetPatternWidth(32);
  Brick->SetPatternHeight(16);
  RunCollision({6, 3, 4, kSelf, 4}, Cat({{1111}, Str("AURA"), {6}, {6, 1, 4, kSelf, 7}}));
  auto* P = dynamic_cast<TGPPhantom*>(Script->Resolve(Script->Variables[4].Data));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->AttachMode, 4);
  EXPECT_EQ(P->GetY(), 116);  // under the brick
  EXPECT_GE(Brick->AttachedEffects->IndexOf(P), 0);
}

// Unlike a phantom, an object is made anew by each parameter instruction, so two of them add two
// objects. The first gets X 300 from code 2; the second gets only the value for code 3. The
// variable stays empty throughout.
TEST_F(ScriptTest, ObjectParameterMakesAnObjectItDoesNotRemember) {
  const int32_t Before = W.K->NationByKey(0)->NationObjects.Count();
  RunCollision(Cat({{7, 2, 4}, Lit(2), Lit(300), {7, 2, 4}, Lit(3), Lit(40)}),
               Cat({{1111}, Str("SHARD"), {7}, {7, 1, 4, -1, kSelf, 12}}));
  EXPECT_EQ(W.K->NationByKey(0)->NationObjects.Count(), Before + 2);
  EXPECT_EQ(Script->Resolve(Script->Variables[4].Data), nullptr);
  const TGPObject* Made = W.K->NationByKey(0)->NationObjects[Before];
  EXPECT_EQ(Made->IDClass, 12);
  EXPECT_EQ(Made->GetX(), 300);
}

// The property name is read and passed over: the bind takes the object held by SELF, not the
// number in its X. The class number 12 after the string must still be found in its place.
TEST_F(ScriptTest, ObjectBindWithAPropertyOperandTakesThatVariablesObject) {
  RunCollision({}, Cat({{1111}, Str("SHARD"), {7}, {7, 1, 4}, Prop(kSelf, "X"), {12}}));
  EXPECT_EQ(Script->Resolve(Script->Variables[4].Owner), Brick);
  EXPECT_EQ(Script->Variables[4].IDClass, 12);
}

// The operands after the variable are a count and two classes, where -1 means no second class. The
// count is limited for each class separately, so a million with both classes given adds 2 *
// MaxSplinters to the 3 already there.
TEST_F(ScriptTest, SplitThrowsSplintersAndIsBounded) {
  TGPNation* Splinters = W.K->NationByKey(6);
  RunCollision(Cat({{7, 3, kSelf}, Lit(3), Lit(157), Lit(-1)}));
  EXPECT_EQ(Splinters->NationObjects.Count(), 3);
  RunCollision(Cat({{7, 3, kSelf}, Lit(1000000), Lit(157), Lit(157)}));
  EXPECT_EQ(Splinters->NationObjects.Count(), 3 + 2 * ScriptLimits::MaxSplinters);
  // No object in the variable: nothing.
  RunCollision(Cat({{7, 3, kMap}, Lit(3), Lit(157), Lit(-1)}));
  EXPECT_EQ(Splinters->NationObjects.Count(), 3 + 2 * ScriptLimits::MaxSplinters);
}

TEST_F(ScriptTest, AReleasedSelfReadsAsNil) {
  // The brick goes back to its pool during the run (its collision sound comes first).
  const Code Words = Cat({{7, 5, kSelf}, Lit(1), Lit(0), Lit(1), {7, 2, 4}, Lit(0), Lit(0), {7, 5, kSelf}, Lit(2), Lit(0), Lit(1)});
  // The object made by the middle instruction releases the brick as it is taken.
  W.K->NationByKey(0)->OnObjectCreated = [&](TGPNation*, TGPObject*) { W.K->ReleaseStructure(2, Brick); };
  // The hook was set after the brick was spawned, so it first fires for the scripted object. SELF
  // must be resolved anew for each instruction: the second sound then finds no emitter and is
  // dropped, instead of using an object that has gone back to its pool.
  RunCollision(Words, Cat({{1111}, Str("X"), {7}, {7, 1, 4, -1, kSelf, 12}}));
  const std::vector<TQueuedSound> Q = Sounds();
  ASSERT_EQ(Q.size(), 1u);
  EXPECT_EQ(LowHalf(Q[0].SoundWord), 1);
}

// The script kernel is global and is set by running instructions. It has to be reset when its
// kernel goes away; after that a bind alone is enough to set it again, without any sound.
TEST_F(ScriptTest, ScriptKernelIsForgottenWithItsKernel) {
  RunCollision(Cat({{7, 5, kSelf}, Lit(1), Lit(0), Lit(1)}));
  EXPECT_EQ(ScriptKernel(), W.K);
  ResetScriptKernel();
  EXPECT_EQ(ScriptKernel(), nullptr);
  // A bind names the kernel of its owner's object.
  Script = std::make_unique<TGPCode>(Brick, W.K);
  RunCollision({}, Cat({{1111}, Str("B"), {6}, {6, 1, 4, kMap, 5}}));
  EXPECT_EQ(ScriptKernel(), W.K);
}

// The collision section is the first level and makes one splinter, whose birth section is the
// second level, and so on. The run at level MaxDepth still makes its splinter, but the birth
// section of that one is refused, which leaves exactly MaxDepth objects. The refusal ends in the
// log and does not reach the caller.
TEST_F(ScriptTest, RunawayNestingIsCutOff) {
  // Splinters whose birth splits again: every generation runs inside the one before.
  TScriptWorld& World = W;
  const std::string Again = Cpc({{kBirth, Cat({{7, 3, kSelf}, Lit(1), Lit(158), Lit(-1)})}});
  World.SetScripts({{"Again", Again}});
  World.CaptureLog();
  World.DefineClass(6, test_world::CapsuleShape(158), "Again");
  RunCollision(Cat({{7, 3, kSelf}, Lit(1), Lit(158), Lit(-1)}));
  EXPECT_EQ(W.K->NationByKey(6)->NationObjects.Count(), ScriptLimits::MaxDepth);
  ASSERT_FALSE(World.Log().empty());
  EXPECT_NE(World.Log().back().find("nested too deep"), std::string::npos) << World.Log().back();
}

// ---- loading ----

TEST_F(ScriptTest, LoadKeepsSectionsByNameAndWords) {
  // Section 14 has no name and is dropped, an empty VAR section is kept, and the second birth
  // section replaces the first. That leaves three sections out of five.
  Script->LoadFromBytes(Cpc({{kCollision, {1, 2, 3}}, {kVar, {}}, {14, {9, 9}}, {kBirth, {4}}, {kBirth, {5, 6}}}));
  ASSERT_EQ(Script->Sections.size(), 3u);
  EXPECT_EQ(Script->Sections[0].first, "ONCOLLISION");
  TGPCodeLine* L = Script->GetLine("ONCOLLISION");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Size, 3);
  EXPECT_EQ(L->Capacity(), 3);
  EXPECT_EQ(L->Words, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(L->Variables, &Script->Variables);
  EXPECT_EQ(Script->GetLine("oncollision"), nullptr);  // exact comparison
  // A section given twice: the later one.
  EXPECT_EQ(Script->GetSection(kBirth)->Words, (std::vector<int32_t>{5, 6}));
  EXPECT_NE(Script->GetLine("VAR"), nullptr);
}

// A file starts with a 4-byte signature and a 4-byte section count; a section then has its number,
// its word count and its words. Byte 4 is thus the count of sections, and byte 12 the word count
// of the first one.
TEST_F(ScriptTest, BadFilesAreRefusedAndLeaveNoHalfScript) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Message;
  };
  std::string Short = Cpc({{kCollision, {1, 2, 3}}});
  // Two bytes less cut the last word in half.
  Short.resize(Short.size() - 2);
  std::string Huge = Cpc({{kCollision, {}}});
  // The four bytes, lowest first, make 0x7FFFFFFF, the largest positive word count. The size has
  // to be checked against the remaining bytes without overflowing.
  Huge[12] = '\xFF';
  Huge[13] = '\xFF';
  Huge[14] = '\xFF';
  Huge[15] = '\x7F';
  const TCase Cases[] = {
      {"wrong signature", "_CPX" + Cpc({}).substr(4), "TGPCode.LoadFromFile (Signature - Erroe)"},
      {"no signature", "_C", "TGPCode.LoadFromFile (Signature - Erroe)"},
      {"words cut short", Short, "TGPCode.LoadFromFile (Truncated)"},
      {"more sections than given", Cpc({{kCollision, {1}}}).replace(4, 1, "\x02"), "TGPCode.LoadFromFile (Truncated)"},
      {"a section claiming more words than the file", Huge, "TGPCode.LoadFromFile (Truncated)"},
      {"a negative word count", Cpc({{kCollision, {}}}).replace(12, 4, "\xFF\xFF\xFF\xFF"),
       "TGPCode.LoadFromFile (Truncated)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A good script is loaded first, so an empty section list afterwards shows that the failed
    // load also removed the old script.
    Script->LoadFromBytes(Cpc({{kBirth, {1}}}));
    try {
      Script->LoadFromBytes(C.Bytes);
      ADD_FAILURE() << "no error";
    } catch (const plat::Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    EXPECT_TRUE(Script->Sections.empty());
  }
}

TEST_F(ScriptTest, AnEmptyFileLoadsAnEmptyScriptWhoseStartupDoesNothing) {
  Script->LoadFromBytes(Cpc({}));
  EXPECT_TRUE(Script->Sections.empty());
  Script->RunStartup();
  EXPECT_TRUE(Script->Started);
  EXPECT_EQ(Script->Variables.Count(), 4);
}

// The file lists the create section first, but it binds variable 4, which exists only once VAR has
// run. The order of running is therefore fixed and not taken from the file.
TEST_F(ScriptTest, StartupRunsVarThenCreateOnce) {
  Script->LoadFromBytes(Cpc({{kCreate, {6, 1, 4, kMap, 5}}, {kVar, Cat({{1111}, Str("B"), {6}})}}));
  Script->RunStartup();
  EXPECT_EQ(Script->Variables[4].IDClass, 5);
  Script->RunStartup();  // a second declaration would abort
  EXPECT_EQ(Script->Variables.Count(), 5);
}

// Folder and extension are stripped before the archive is searched, so a full path finds the entry
// Brick_Red. A missing entry also clears the script loaded before it.
TEST_F(ScriptTest, LoadFromTheClassArchiveByBareName) {
  W.SetScripts({{"Brick_Red", Cpc({{kCollision, {7}}})}});
  Script->LoadFromFile(W.K, "C:\\Game\\Resource\\Brick_Red.cpc");
  ASSERT_NE(Script->GetLine("ONCOLLISION"), nullptr);
  // Missing in the archive: an empty script, no error.
  Script->LoadFromFile(W.K, "Brick_Blue.cpc");
  EXPECT_TRUE(Script->Sections.empty());
}

// Without a kernel the name is used as a file path, and it matches in another letter case. A
// missing file raises an error here, while a missing archive entry does not.
TEST_F(ScriptTest, LoadFromALooseFile) {
  const std::string Dir = plat::TempDir() + "zv_script_" + std::to_string(plat::MonotonicMs()) + "/";
  ASSERT_TRUE(plat::ForceDirectories(Dir));
  plat::WriteFile(Dir + "Brick_Red.cpc", Cpc({{kCollision, {7, 8}}}));
  TGPCode Loose(Brick, nullptr);
  Loose.LoadFromFile(nullptr, Dir + "brick_red.CPC");
  ASSERT_NE(Loose.GetLine("ONCOLLISION"), nullptr);
  EXPECT_EQ(Loose.GetLine("ONCOLLISION")->Size, 2);
  EXPECT_THROW(Loose.LoadFromFile(nullptr, Dir + "Missing.cpc"), plat::EFOpenError);
  // The file goes first, since a folder that still holds something cannot be removed.
  plat::DeleteFile(Dir + "Brick_Red.cpc");
  plat::DeleteFile(Dir);
}

// The table is indexed by section number and points at the script's own lines, so it is valid only
// as long as the script keeps them. Bound is set even when there is no script, which makes a later
// bind do nothing and leaves the entries null.
TEST_F(ScriptTest, EventTableIsBoundOnce) {
  Script->LoadFromBytes(Cpc({{kCollision, {}}, {kCarrion, {}}}));
  TEventCodeTable T;
  BindEventTable(T, Script.get());
  EXPECT_TRUE(T.Bound);
  EXPECT_EQ(T.Entries[kCollision], Script->GetLine("ONCOLLISION"));
  EXPECT_EQ(T.Entries[kCarrion], Script->GetLine("ONCARRION"));
  EXPECT_EQ(T.Entries[kBirth], nullptr);
  EXPECT_EQ(T.Entries[14], nullptr);
  BindEventTable(T, nullptr);  // bound already
  EXPECT_EQ(T.Entries[kCollision], Script->GetLine("ONCOLLISION"));
  TEventCodeTable Empty;
  BindEventTable(Empty, nullptr);
  EXPECT_TRUE(Empty.Bound);
  EXPECT_EQ(Empty.Entries[kCollision], nullptr);
}

}  // namespace
