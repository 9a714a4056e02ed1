/*
 * Checks the pools that hand out orders and collision requests, and the pass that turns queued
 * requests into answers. Both pools keep their entries allocated and track the part in use with
 * UsedCount, so released entries are reused. The collision tests queue who touched whom, run
 * ResolveCollisionRequests once and compare what a recorder was told. The pass is a template over
 * the object type and reaches objects through the recorder's methods, so no game world is needed.
 */
#include "engine/core/orders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/collision_pass.h"
#include "engine/resources/utils.h"

namespace {

TEST(OrderPool, ReleasedOrderBecomesFirstFreeAndKeepsItsFields) {
  TListOrder Pool;
  TOrder* A = Pool.AcquireOrder();
  TOrder* B = Pool.AcquireOrder();
  TOrder* C = Pool.AcquireOrder();
  A->Param1 = 42;
  // The released order moves behind those in use: A, B, C becomes B, C, A with two used. The next
  // acquire therefore returns A, still with its old Param1, so a caller must set the fields it
  // relies on.
  Pool.ReleaseOrder(A);
  EXPECT_EQ(Pool.UsedCount, 2);
  EXPECT_EQ(Pool.GetItem(0), B);
  EXPECT_EQ(Pool.GetItem(1), C);
  EXPECT_EQ(Pool.GetItem(2), A);
  Pool.ReleaseOrder(A);  // not in use: left alone
  EXPECT_EQ(Pool.UsedCount, 2);
  TOrder* Again = Pool.AcquireOrder();
  EXPECT_EQ(Again, A);
  EXPECT_EQ(Again->Param1, 42);
  EXPECT_EQ(Pool.Count(), 3);
  EXPECT_THROW(Pool.GetItem(3), EListError);
}

// Carries just what the pool and the recorder need. IDClass matters to the pass: 62 is treated as
// a ball, 42 is not.
struct FakeObject {
  std::string Name;
  int32_t IDClass = 12;
  bool MutualSlide = false;
  TRect Box;
};

using FakePool = TListAskMoveOf<FakeObject>;

TEST(AskMovePool, ResetClearsEveryEntryAndLaterRequestsReuseThem) {
  FakePool Pool;
  FakeObject A{"A", 12, false, {}}, B{"B", 12, false, {}};
  for (int I = 0; I < 3; ++I) Pool.AddRequest(&A, &B, {}, {});
  // Kept to show that Reset empties the entries without replacing them: the first request
  // afterwards must land in this same entry.
  TAskMoveOf<FakeObject>* First = Pool.GetItem(0);
  Pool.Reset();
  EXPECT_EQ(Pool.UsedCount, 0);
  EXPECT_EQ(Pool.GetItem(2)->Asker, nullptr);
  EXPECT_FALSE(Pool.GetItem(2)->Active);
  Pool.AddRequest(&B, &A, {}, {});
  Pool.AddRequest(&B, &A, {}, {});
  EXPECT_EQ(Pool.Count(), 3);
  EXPECT_EQ(Pool.GetItem(0), First);
  EXPECT_EQ(Pool.GetItem(1)->Asker, &B);
  EXPECT_EQ(Pool.GetItem(2)->Asker, nullptr);
}

// Records what the collision pass tells each object.
struct Recorder {
  struct Call {
    std::string Who;
    TRect U;
    std::vector<std::string> List;
  };
  // The pass fills this list before an answer and clears it between answers, so Answer has to copy
  // the names at once.
  std::vector<FakeObject*> Scratch;
  std::vector<Call> Calls;
  std::vector<std::string> Scored;  // "target<-hitter"

  TRect Bounds(FakeObject* O) { return O->Box; }
  bool Mutual(FakeObject* O) { return O->MutualSlide; }
  int32_t IDClass(FakeObject* O) { return O->IDClass; }
  void DoCollision(FakeObject* T, FakeObject* H) { Scored.push_back(T->Name + "<-" + H->Name); }
  void ClearScratch() { Scratch.clear(); }
  void AddScratch(FakeObject* O) { Scratch.push_back(O); }
  void Answer(FakeObject* O, const TRect& U) {
    Call C{O->Name, U, {}};
    for (FakeObject* S : Scratch) C.List.push_back(S->Name);
    Calls.push_back(C);
  }
};

TEST(CollisionPass, BallTouchingThreeBricksIsToldOnceAndTheOthersAreScoredInThePass) {
  FakeObject Ball{"ball", 62, false, {100, 100, 110, 110}};
  FakeObject B1{"b1", 20, false, {90, 80, 130, 100}};
  FakeObject B2{"b2", 20, false, {130, 80, 170, 100}};
  FakeObject B3{"b3", 20, false, {50, 100, 90, 120}};
  FakePool Pool;
  for (FakeObject* B : {&B1, &B2, &B3}) Pool.AddRequest(&Ball, B, {}, {});
  Recorder R;
  ResolveCollisionRequests(Pool, R);
  ASSERT_EQ(R.Calls.size(), 1u);
  EXPECT_EQ(R.Calls[0].Who, "ball");
  // The union of the three bricks, without the ball: left 50 from b3, top 80 from b1, right 170
  // from b2, bottom 120 from b3. Only the first brick is listed for the ball's own answer. The
  // pass scores the others itself, so no brick counts twice.
  EXPECT_EQ(R.Calls[0].U, (TRect{50, 80, 170, 120}));
  EXPECT_EQ(R.Calls[0].List, std::vector<std::string>{"b1"});
  EXPECT_EQ(R.Scored, (std::vector<std::string>{"b2<-ball", "b3<-ball"}));
  EXPECT_EQ(Pool.UsedCount, 0);
}

TEST(CollisionPass, NonBallAskersAreNotScoredByThePass) {
  FakeObject Capsule{"capsule", 42, false, {}};
  FakeObject P1{"p1", 1, false, {0, 0, 10, 10}}, P2{"p2", 1, false, {10, 0, 20, 10}};
  FakePool Pool;
  Pool.AddRequest(&Capsule, &P1, {}, {});
  Pool.AddRequest(&Capsule, &P2, {}, {});
  Recorder R;
  ResolveCollisionRequests(Pool, R);
  ASSERT_EQ(R.Calls.size(), 1u);
  // The boxes are still merged into one answer, but the second paddle is not scored, because the
  // asker is no ball.
  EXPECT_TRUE(R.Scored.empty());
  EXPECT_EQ(R.Calls[0].U, (TRect{0, 0, 20, 10}));
}

TEST(CollisionPass, MutualPairsAreAnsweredOnceEachWay) {
  FakeObject A{"A", 100, true, {0, 0, 10, 10}}, B{"B", 100, true, {5, 5, 15, 15}};
  FakeObject C{"C", 100, true, {50, 50, 60, 60}}, D{"D", 100, true, {55, 55, 65, 65}};
  FakePool Pool;
  Pool.AddRequest(&A, &B, {}, {});
  Pool.AddRequest(&C, &D, {}, {});
  // Repeats the first pair from the other side. It must add no answers, since the first request
  // already told both A and B.
  Pool.AddRequest(&B, &A, {}, {});
  Recorder R;
  ResolveCollisionRequests(Pool, R);
  std::vector<std::string> Told;
  for (const auto& Call : R.Calls) Told.push_back(Call.Who + ":" + Call.List.at(0));
  EXPECT_EQ(Told, (std::vector<std::string>{"A:B", "B:A", "C:D", "D:C"}));
  EXPECT_EQ(R.Calls[0].U, B.Box);
  EXPECT_EQ(R.Calls[1].U, A.Box);
}

TEST(CollisionPass, OneSidedRequestsGoFirstAndInactiveOrEmptyOnesAreSkipped) {
  FakeObject Ball{"ball", 62, false, {}}, Brick{"brick", 20, false, {0, 0, 4, 4}};
  FakeObject Block{"block", 100, true, {0, 0, 2, 2}};
  FakePool Pool;
  // One mutual partner is enough to make the request mutual, though the ball is not. It is queued
  // first but answered after the brick, once to each side.
  Pool.AddRequest(&Ball, &Block, {}, {});  // mutual: second pass
  Pool.AddRequest(&Ball, &Brick, {}, {});
  Pool.AddRequest(&Brick, &Ball, {}, {});
  Pool.GetItem(2)->Active = false;
  // A request without an asker is passed over, as is the one made inactive above.
  Pool.AddRequest(nullptr, &Brick, {}, {});
  Recorder R;
  ResolveCollisionRequests(Pool, R);
  std::vector<std::string> Told;
  for (const auto& Call : R.Calls) Told.push_back(Call.Who);
  EXPECT_EQ(Told, (std::vector<std::string>{"ball", "ball", "block"}));
  EXPECT_TRUE(R.Scored.empty());  // the mutual request is not merged into the ball's answer
}

TEST(CollisionPass, ForgottenObjectsAreNotAnswered) {
  FakeObject Ball{"ball", 62, false, {}}, Brick{"brick", 20, false, {}};
  FakePool Pool;
  Pool.AddRequest(&Ball, &Brick, {}, {});
  // Forget must run when an object is released during a tick. Otherwise the queued request would
  // answer an object that is no longer in play.
  Pool.Forget(&Ball);  // the ball went back to its pool during the tick
  Recorder R;
  ResolveCollisionRequests(Pool, R);
  EXPECT_TRUE(R.Calls.empty());
}

}  // namespace
