/*
 * Exercises typed data fields, the list that holds them and the helper functions that accept a
 * null field. Values go in through SetValue, which marks the field changed, and come out converted
 * to the field's type; reading clears the mark. The list ties a field to a widget through a
 * pointer inside the widget, and clearing the list must null that pointer.
 */
#include "engine/core/data_fields.h"

#include <gtest/gtest.h>

#include "engine/resources/utils.h"

namespace {

// 256 is 0x100, whose low byte is 0, so it stores false although the integer is not zero; 3 stores
// true.
TEST(DataField, BooleanKeepsTheLowByte) {
  TGPField F(TGPFieldType::ftBoolean);
  F.SetValue(256);
  EXPECT_EQ(std::get<bool>(F.GetValue()), false);
  F.SetValue(3);
  EXPECT_EQ(F.GetText(), "true");
  F.SetValue(TGPValue{true});
  EXPECT_EQ(std::get<bool>(F.GetValue()), true);
}

// Members is a 256-bit set beside the stored elements: 3 is marked once though appended twice, and
// 300 does not fit the set but is still stored. Size counts bytes, 3 * 4 = 12.
TEST(DataField, ArrayAppendsAndRemembersSmallMembers) {
  TGPField F(TGPFieldType::ftArray);
  for (int32_t V : {3, 300, 3}) F.SetValue(V);
  EXPECT_EQ(F.GetCount(), 3);
  EXPECT_EQ(F.Size, 12);
  EXPECT_EQ(F.Members.count(), 1u);
  EXPECT_TRUE(F.Members.test(3));
  EXPECT_EQ(ValueToInteger(F.GetItem(1)), 300);
  EXPECT_EQ(ValueToInteger(F.GetItem(3)), -1);
  EXPECT_EQ(ValueToInteger(F.GetValue()), 3);  // element 0 outside GetItem
  F.ClearArray();
  EXPECT_EQ(F.GetCount(), 0);
  EXPECT_EQ(ValueToInteger(F.GetValue()), 0);
  EXPECT_TRUE(F.Members.none());
}

TEST(DataField, ReadingClearsChangedAndScalarsHaveOneItem) {
  TGPField F(TGPFieldType::ftInteger);
  EXPECT_EQ(ValueToInteger(F.GetValue()), 0);  // never written
  F.SetValue(41);
  EXPECT_TRUE(F.Changed);
  EXPECT_EQ(F.GetText(), "41");
  EXPECT_FALSE(F.Changed);
  F.ClearArray();  // not an array: nothing changes
  EXPECT_EQ(ValueToInteger(F.GetItem(0)), 41);
  EXPECT_EQ(ValueToInteger(F.GetItem(1)), -1);
  // 2.5 lies midway between 2 and 3 and goes to the even 2.
  F.SetValue(2.5);  // Variant conversion rounds half to even
  EXPECT_EQ(ValueToInteger(F.GetValue()), 2);
}

TEST(DataField, KindsWithoutStorageReadAsZero) {
  TGPField F(TGPFieldType::ftString);
  F.SetValue(5);
  EXPECT_TRUE(F.Changed);
  EXPECT_EQ(ValueToInteger(F.GetValue()), 0);
  EXPECT_EQ(F.GetCount(), 0);
  EXPECT_EQ(F.GetText(), "");
}

TEST(DataField, FloatText) {
  struct Case {
    double V;
    const char* Text;
  };
  for (const Case& C : {Case{1.5, "1.5"}, Case{0, "0"}, Case{-2, "-2"}, Case{0.1, "0.1"},
                        Case{1e20, "1E20"}, Case{1.25e-7, "1.25E-7"}}) {
    TGPField F(TGPFieldType::ftFloat);
    F.SetValue(C.V);
    EXPECT_EQ(F.GetText(), C.Text) << C.V;
  }
}

struct BoundWidget : IGPFieldBinding {
  TGPField* Field = nullptr;
  void ClearFieldReference() override { Field = nullptr; }
};

TEST(DataList, ClearUnbindsWidgetsAndFreesFields) {
  TGPData Data;
  BoundWidget W;
  EXPECT_EQ(Data.AddField(&W, TGPFieldType::ftInteger, W.Field), 0);
  TGPField* Plain = nullptr;
  // With no widget given, AddField still hands the new field back through its last argument.
  Data.AddField(nullptr, TGPFieldType::ftArray, Plain);
  EXPECT_EQ(Data.Count(), 2);
  EXPECT_EQ(Data.GetItem(1), Plain);
  EXPECT_THROW(Data.GetItem(2), EListError);
  Data.Clear();
  EXPECT_EQ(W.Field, nullptr);
  EXPECT_EQ(Data.Count(), 0);
}

TEST(DataHelpers, NilFieldsReadMinusOneAndAcceptNothing) {
  EXPECT_FALSE(SetFieldValue(nullptr, 5));
  EXPECT_EQ(GetFieldValue(nullptr), -1);
  EXPECT_EQ(GetFieldCount(nullptr), -1);
  std::bitset<256> Set;
  Set.set(9);
  GetFieldValueSet(nullptr, Set);
  EXPECT_TRUE(Set.test(9));
  ClearFieldArray(nullptr);
  TGPField F(TGPFieldType::ftArray);
  EXPECT_TRUE(SetFieldValue(&F, 7));
  // A real field replaces the whole set, so the earlier 9 disappears; the null field above left it
  // untouched.
  GetFieldValueSet(&F, Set);
  EXPECT_TRUE(Set.test(7));
  EXPECT_FALSE(Set.test(9));
}

TEST(DataHelpers, ResetGameFieldsForgetsEveryReference) {
  TGPField F(TGPFieldType::ftInteger);
  // F lives on the stack, so the reset may only drop these pointers and must not delete what they
  // point to.
  FieldScore = FieldLife = FieldDifficulty = FieldMedals = &F;
  ResetGameFields();
  EXPECT_EQ(FieldScore, nullptr);
  EXPECT_EQ(FieldLife, nullptr);
  EXPECT_EQ(FieldDifficulty, nullptr);
  EXPECT_EQ(FieldMedals, nullptr);
}

}  // namespace
