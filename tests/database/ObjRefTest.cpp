/*
 * Checks the handle TPelObjRef from four sides: calls on a null handle, comparison, reference
 * counting, and forwarding to the object it holds. The null-handle test needs no database, as
 * there is no object to reach. The other tests each build their own TLinkTestDatabase, whose
 * tables keep one reference to every object they make, so an object lives on when the last handle
 * lets go. A null handle and a handle to an emptied object are different states here, and several
 * checks depend on telling them apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "tests/database/LinkTestSupport.h"

using namespace pel_test;

// Every getter must give a fixed answer without an object, and every setter must return false. The
// answers differ by type, so callers cannot test for one common value: GetInt gives -1, GetFloat
// 0, GetLinkTable -2 and GetMaxOrder 0.
TEST(ObjRef, NullHandleAnswersNeutralValues) {
  const TPelObjRef null;
  struct TCase {
    const char* what;
    std::function<bool()> holds;
  };
  // Each output list starts with one element. A getter that returns 0 but leaves the size at 1 has
  // shown that it does not clear the caller's list; with an empty list that could not be seen.
  TIntList ints{1};
  TFloatList floats{1.0f};
  TPointList points{TPoint{1, 1}};
  TRectList rects{TRect{}};
  TStringList strings{TCompactString("x")};
  TSpriteList sprites{TSprite()};
  TTextLanguageList texts{TextLanguageEntry()};
  TBoolList bools;
  bools.Push(true);
  // Unlike the others this list starts empty, because the GetChildren case expects it to be empty
  // after the call.
  TPellucineObjectList list;
  std::vector<int32_t> fields{5};
  TPelObjRef out;
  // The lambdas capture by reference and run only in the loop below, in table order, so they share
  // the lists above and a getter that changed one would disturb the cases after it.
  const TCase cases[] = {
      {"GetBool", [&] { return null.GetBool(600) == false; }},
      {"GetInt", [&] { return null.GetInt(600) == -1; }},
      {"GetFloat", [&] { return null.GetFloat(600) == 0.0f; }},
      {"GetString", [&] { return null.GetString(600).empty(); }},
      {"GetStringRef", [&] { return !null.GetStringRef(600).IsSet(); }},
      {"GetPath", [&] { return null.GetPath(600).empty(); }},
      {"GetPoint", [&] { return null.GetPoint(600)->x == 0 && null.GetPoint(600)->y == 0; }},
      {"GetRect", [&] { return null.GetRect(600)->width == 0 && null.GetRect(600)->x == 0; }},
      {"GetSprite", [&] { return null.GetSprite(600)->GetPause() == -1 && null.GetSprite(600)->IsEmpty(); }},
      {"GetBoolList", [&] { return null.GetBoolList(600, bools) == 0 && bools.GetBitCount() == 1; }},
      {"GetIntList", [&] { return null.GetIntList(600, ints) == 0 && ints.size() == 1; }},
      {"GetFloatList", [&] { return null.GetFloatList(600, floats) == 0 && floats.size() == 1; }},
      {"GetPointList", [&] { return null.GetPointList(600, points) == 0 && points.size() == 1; }},
      {"GetRectList", [&] { return null.GetRectList(600, rects) == 0 && rects.size() == 1; }},
      {"GetStringList", [&] { return null.GetStringList(600, strings) == 0 && strings.size() == 1; }},
      {"GetPathList", [&] { return null.GetPathList(600, strings) == 0 && strings.size() == 1; }},
      {"GetSpriteList", [&] { return null.GetSpriteList(600, sprites) == 0 && sprites.size() == 1; }},
      {"GetTextLanguages", [&] { return null.GetTextLanguages(600, texts) == 0 && texts.size() == 1; }},
      {"GetPathListRef", [&] { return null.GetPathListRef(600) == nullptr; }},
      {"GetTextLanguagesRef", [&] { return null.GetTextLanguagesRef(600).empty(); }},
      {"GetListCount", [&] { return null.GetListCount(600) == 0; }},
      {"GetFieldKind", [&] { return null.GetFieldKind(600) == -1; }},
      {"GetLinkTable", [&] { return null.GetLinkTable(600) == -2; }},
      {"GetName", [&] { return !null.GetName().IsSet(); }},
      {"GetNameWithParents", [&] { return null.GetNameWithParents(3).empty(); }},
      {"GetOrder", [&] { return null.GetOrder() == -1; }},
      {"GetParentField", [&] { return null.GetParentField() == -1; }},
      {"GetLastModified", [&] { return null.GetLastModified() == -1; }},
      {"MemorySize", [&] { return null.MemorySize() == 0; }},
      {"GetParent", [&] { return null.GetParent().Get() == nullptr; }},
      {"GetLinkedObject", [&] { return null.GetLinkedObject(701).Get() == nullptr; }},
      {"GetLinks", [&] { return !null.GetLinks(700, true, list); }},
      {"GetLinksOrdered", [&] { return !null.GetLinksOrdered(700, list); }},
      {"GetMaxOrder", [&] { return null.GetMaxOrder(700) == 0; }},
      {"GetChildren", [&] { null.GetChildren(list); return list.IsEmpty(); }},
      {"GetReferrers", [&] { null.GetReferrers(list, fields); return fields.size() == 1; }},
      {"FindLinkedByName", [&] { return !null.FindLinkedByName(u"a", 700, out) && !out.Get(); }},
      {"FindLinkedByNameNoCase", [&] { return !null.FindLinkedByNameNoCase(u"a", 700, out) && !out.Get(); }},
      {"IsEmpty", [&] { return null.IsEmpty(); }},
      {"IsAnyObject", [&] { return !null.IsAnyObject(); }},
      {"GetDatabase", [&] { return null.GetDatabase() == nullptr; }},
      {"GetIdLink", [&] { return null.GetIdLink() == TLink(-1, -1); }},
      {"GetWithRef", [&] { return null.GetWithRef() == nullptr; }},
  };
  // Prints the getter's name on failure, since the condition alone would not tell which case
  // broke.
  for (const TCase& c : cases) EXPECT_TRUE(c.holds()) << c.what;

  // A separate handle that is not const, because the setters cannot be called on the const one
  // above.
  TPelObjRef target;
  const std::function<bool()> setters[] = {
      [&] { return target.SetBool(600, true, ENotifyMode::Always); },
      [&] { return target.SetInt(600, 1, ENotifyMode::Always); },
      [&] { return target.SetFloat(600, 1.0f, ENotifyMode::Always); },
      [&] { return target.SetString(600, std::u16string(u"x"), ENotifyMode::Always); },
      [&] { return target.SetString(600, TCompactString("x"), ENotifyMode::Always); },
      [&] { return target.SetPath(600, u"x", ENotifyMode::Always); },
      [&] { return target.SetPoint(600, TPoint{1, 1}, ENotifyMode::Always); },
      [&] { return target.SetRect(600, TRect{}, ENotifyMode::Always); },
      [&] { return target.SetSprite(600, TSprite(), ENotifyMode::Always); },
      [&] { return target.SetBoolList(600, bools, ENotifyMode::Always); },
      [&] { return target.SetIntList(600, ints, ENotifyMode::Always); },
      [&] { return target.SetFloatList(600, floats, ENotifyMode::Always); },
      [&] { return target.SetPointList(600, points, ENotifyMode::Always); },
      [&] { return target.SetRectList(600, rects, ENotifyMode::Always); },
      [&] { return target.SetStringList(600, strings, ENotifyMode::Always); },
      [&] { return target.SetPathList(600, strings, ENotifyMode::Always); },
      [&] { return target.SetSpriteList(600, sprites, ENotifyMode::Always); },
      [&] { return target.SetTextLanguages(600, texts, ENotifyMode::Always); },
      [&] { return target.SetLink(701, null, false); },
      [&] { return target.SetLinks(700, list, false); },
      [&] { return target.SetLinkToAny(701, false); },
      [&] { return target.ClearLink(701, false); },
      [&] { return target.RemoveLink(700, TLink(1, 1), false); },
      [&] { return target.SetName(u"x"); },
      [&] { return target.Move(EMoveKind::Up); },
  };
  // The number printed counts from 0 in the order of the array: "setter 3" is the first SetString,
  // the one taking a std::u16string.
  for (size_t i = 0; i < std::size(setters); ++i) EXPECT_FALSE(setters[i]()) << "setter " << i;
  // The void operations do nothing.
  target.SetParentLink(TLink(1, 1));
  target.SetTemporary(true);
  target.SetLastModified(3);
  target.TouchLastModified();
  target.NotifyFieldChanged(600, nullptr);
  // Null on both sides: neither a missing source nor a missing target may be followed.
  target.CopyFromObject(null, true);
  target.AttachScriptObject(nullptr, false);
  target.DetachScriptObject(nullptr);
  target.DeleteObject();
  // The calls above return nothing to check, so the test is that they come back and that none of
  // them gave the handle an object.
  EXPECT_EQ(target.Get(), nullptr);
}

// Compares with both == and IsSameAs, which disagree on one point: a null handle is not == to a
// handle on the empty object, yet IsSameAs accepts the pair.
TEST(ObjRef, Equality) {
  TLinkTestDatabase db;
  const TPelObjRef null, otherNull;
  // This handle does hold an object, one that counts as empty. That is why IsEmpty is true for it
  // and for null alike while == keeps them apart.
  TPelObjRef empty = db.GetEmptyObject();
  TPelObjRef any = db.GetAnyObject(), any2 = db.GetAnyObject();
  // The first scene and the first object both get id 0, each in its own table, so comparing ids
  // alone would take them for the same.
  TPelObjRef a = db.Make(kScenes), b = db.Make(kScenes), objectZero = db.Make(kObjects);
  // A second handle made from the raw pointer; equality has to follow the object, not the handle.
  TPelObjRef sameA = TPelObjRef::FromPointer(a.Get());

  EXPECT_TRUE(null == otherNull);
  EXPECT_TRUE(null.IsEmpty() && empty.IsEmpty());
  EXPECT_FALSE(null == empty);
  EXPECT_FALSE(empty == null);
  EXPECT_TRUE(null.IsSameAs(empty.Get()));
  EXPECT_FALSE(null.IsSameAs(a.Get()));
  // The two handles were fetched by separate calls and must still compare equal.
  EXPECT_TRUE(any == any2);
  EXPECT_FALSE(any == a);
  EXPECT_FALSE(a == any);
  EXPECT_TRUE(any.IsAnyObject());
  EXPECT_TRUE(a == sameA);
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == objectZero);  // same id 0, another table
  EXPECT_TRUE(a.IsSameAs(sameA.Get()));
  EXPECT_FALSE(empty == a);

  // Two emptied objects count as the same.
  TPelObjRef keepA = a, keepB = b;
  // The copies were taken first and hold a reference each, so both objects outlive their deletion
  // and can still be compared.
  a.DeleteObject();
  b.DeleteObject();
  EXPECT_TRUE(keepA == keepB);
  // A deleted object also equals the database's own empty object, although a null handle does not.
  EXPECT_TRUE(keepA == empty);
}

// Follows one object's count through every way a handle takes or drops a reference: 2 at the
// start, 3 after the copy, still 3 after the move, 4 after the assignment, and 2 again when the
// block ends.
TEST(ObjRef, ReferenceCounting) {
  TLinkTestDatabase db;
  TPelObjRef a = db.Make(kScenes);
  TPellucineObject* object = a.Get();
  // One reference is the table's and one is the handle's.
  EXPECT_EQ(object->GetRefCount(), 2);
  a = a;  // self-assignment keeps everything
  EXPECT_EQ(a.Get(), object);
  EXPECT_EQ(object->GetRefCount(), 2);
  {
    TPelObjRef copy(a);
    // Moving hands the reference over: the source becomes null and the count does not change, so
    // the source has nothing to release when it is destroyed.
    TPelObjRef moved(std::move(copy));
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(object->GetRefCount(), 3);
    TPelObjRef assigned;
    assigned = moved;
    EXPECT_EQ(object->GetRefCount(), 4);
  }
  // Leaving the block destroyed moved and assigned, 4 - 2 = 2; the emptied copy gave nothing back.
  EXPECT_EQ(object->GetRefCount(), 2);
  // The caller owns the reference that comes with this raw pointer and must call Release once, or
  // the object is never freed.
  TPellucineObject* extra = a.GetWithRef();
  EXPECT_EQ(object->GetRefCount(), 3);
  extra->Release();
  a.Assign(nullptr);
  EXPECT_EQ(a.Get(), nullptr);
  // Reading through the raw pointer is valid here only because the table still holds its
  // reference.
  EXPECT_EQ(object->GetRefCount(), 1);  // the table's
}

// With an object behind the handle the setters return true and the getters read the object's
// values, the counterpart of the null-handle test.
TEST(ObjRef, ForwardsToTheObject) {
  TLinkTestDatabase db;
  TPelObjRef parent = db.Make(kScenes, TPelObjRef(), -1, "Hall");
  TPelObjRef child = db.Make(kObjects, parent, kChildList, "Lamp");
  EXPECT_TRUE(child.SetInt(kIntField + kObj, 5, ENotifyMode::IfChanged));
  EXPECT_EQ(child.GetInt(kIntField + kObj), 5);
  EXPECT_EQ(child.GetFieldKind(kIntField + kObj), eFieldInt);
  EXPECT_EQ(child.GetParent(), parent);
  EXPECT_EQ(child.GetParentField(), kChildList);
  // One level of parents is asked for, so the scene's name comes first, then a colon and the
  // object's own name.
  EXPECT_EQ(child.GetNameWithParents(1), u"Hall: Lamp");
  // Making the child with a parent and a list field already entered it in the parent's list.
  EXPECT_EQ(parent.GetListCount(kChildList), 1);
  EXPECT_TRUE(child.SetLink(kLinkField + kObj, parent, false));
  EXPECT_EQ(child.GetLinkedObject(kLinkField + kObj), parent);
  EXPECT_TRUE(child.SetLink(kLinkField + kObj, TPelObjRef(), false));  // a null other empties it
  EXPECT_EQ(child.GetLinkedObject(kLinkField + kObj).Get(), nullptr);
  EXPECT_EQ(child.GetDatabase(), &db);
  child.SetTemporary(true);
  EXPECT_TRUE(child.Get()->IsTemporary());
  // TouchLastModified stamps the object with the database's current revision, so 12 is set first
  // and then expected back.
  db.SetRevision(12);
  child.TouchLastModified();
  EXPECT_EQ(child.GetLastModified(), 12);
  TPelObjRef twin = db.Make(kObjects, TPelObjRef(), -1, "Twin");
  // With false the field values come across, here the 5, but the target keeps its own name.
  twin.CopyFromObject(child, false);
  EXPECT_EQ(twin.GetInt(kIntField + kObj), 5);
  EXPECT_STREQ(twin.GetName().CStr(), "Twin");
  twin.CopyFromObject(TPelObjRef(), true);  // nothing to copy from
  EXPECT_STREQ(twin.GetName().CStr(), "Twin");
  EXPECT_TRUE(parent.RemoveLink(kChildList, child.GetIdLink(), false));
  // The handle still holds the object, which has been emptied; code that keeps handles has to ask
  // IsEmpty and not only look for null.
  EXPECT_TRUE(child.IsEmpty());  // a removed child is deleted
}
