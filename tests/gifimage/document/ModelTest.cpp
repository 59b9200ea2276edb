// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/GIFImage.h"
#include "tests/support/DefaultsGuard.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ExpectRaises;

using Bytes = std::vector<std::uint8_t>;

// Copies the whole stream from its start, whatever its current position.
Bytes Written(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

using testsupport::Concat;

// Frees the registries after a test that registered classes, so the built-in ones come back.
struct RegistryReset {
  // Runs at the end of the scope, also after a fatal assertion returned early, so no registration
  // leaks into later tests.
  ~RegistryReset() { FreeExtensionRegistries(); }
};

// Adds a frame without size, pixels or colours. The document owns it; the pointer is borrowed and
// ends when the frame is deleted or the document cleared.
TGIFSubImage* AddFrame(TGIFImage& doc) {
  auto frame = std::make_unique<TGIFSubImage>(&doc);
  TGIFSubImage* p = frame.get();
  doc.Images().Add(std::move(frame));
  return p;
}

// The extension is built for the same frame whose list then takes it over. The returned pointer is
// borrowed, and its type T spares the caller a cast from the list's base type.
template <class T>
T* AddExtension(TGIFSubImage& frame) {
  auto extension = std::make_unique<T>(frame);
  T* p = extension.get();
  frame.Extensions().Add(std::move(extension));
  return p;
}

}  // namespace

TEST(GIFRecords, PackedLayouts) {
  // 13 bytes hold the largest record packed here, the plain text one. The buffer is reused, so
  // each check looks at just the bytes its record wrote.
  std::uint8_t b[13];
  // Words go out low byte first, as GIF requires: 0x0160 becomes 60 01. Two words and three bytes
  // make 7, without the padding a struct in memory may have.
  TGIFScreenDescriptor{0x0160, 0x005C, 0x99, 3, 49}.Pack(b);
  EXPECT_EQ(Bytes(b, b + 7), (Bytes{0x60, 0x01, 0x5C, 0x00, 0x99, 3, 49}));
  EXPECT_EQ(TGIFScreenDescriptor::Unpack(b), (TGIFScreenDescriptor{0x0160, 0x005C, 0x99, 3, 49}));
  TImageDescriptor{0x2C, 1, 0x0203, 0x0405, 0x0607, 0x80}.Pack(b);
  EXPECT_EQ(Bytes(b, b + 10), (Bytes{0x2C, 1, 0, 3, 2, 5, 4, 7, 6, 0x80}));
  EXPECT_EQ(TImageDescriptor::Unpack(b), (TImageDescriptor{0x2C, 1, 0x0203, 0x0405, 0x0607, 0x80}));
  TGIFGCERec{4, 0x09, 0x1234, 7, 0}.Pack(b);
  EXPECT_EQ(Bytes(b, b + 6), (Bytes{4, 0x09, 0x34, 0x12, 7, 0}));
  EXPECT_EQ(TGIFGCERec::Unpack(b), (TGIFGCERec{4, 0x09, 0x1234, 7, 0}));
  // One size byte, four words and four bytes: 1 + 8 + 4 = 13. The size field says 12 because it
  // does not count itself.
  TGIFPlainTextExtensionRec{12, 1, 2, 0x0300, 4, 8, 16, 5, 6}.Pack(b);
  EXPECT_EQ(Bytes(b, b + 13), (Bytes{12, 1, 0, 2, 0, 0, 3, 4, 0, 8, 16, 5, 6}));
  EXPECT_EQ(TGIFPlainTextExtensionRec::Unpack(b), (TGIFPlainTextExtensionRec{12, 1, 2, 0x0300, 4, 8, 16, 5, 6}));
  // Identifier and authentication stand side by side, 8 + 3 = 11 characters, without a size byte
  // or a terminator.
  TGIFApplicationRec::Of("NETSCAPE", "2.0").Pack(b);
  EXPECT_EQ(Bytes(b, b + 11), Text("NETSCAPE2.0"));
  EXPECT_EQ(std::string(GIFVersions[gv87a].data(), 3), "87a");
  EXPECT_EQ(std::string(GIFVersions[gv89a].data(), 3), "89a");
  static_assert(gvUnknown < gv87a && gv87a < gv89a);
  static_assert(gsInfo == 0 && gsWarning == 1 && gsError == 2);
  // Disposal values go into the file as they are, in bits 2 to 4 of the packed byte: dmPrevious is
  // written as 3 << 2 = 0x0C. Renumbering them would change the format.
  static_assert(dmNone == 0 && dmNoDisposal == 1 && dmBackground == 2 && dmPrevious == 3);
  static_assert(ooCrop == 0 && ooReduceColors == 4);
}

TEST(GIFDocument, CreationCopiesTheDefaultsWithoutChecks) {
  testsupport::DefaultsGuard guard;
  GIFImageDefaultColorReduction = rmWindowsGray;
  GIFImageDefaultColorReductionBits = 2;
  GIFImageDefaultDitherMode = dmStucki;
  GIFImageDefaultCompression = gcRLE;
  GIFImageDefaultThreadPriority = tpLowest;
  GIFImageDefaultAnimationSpeed = 5000;
  GIFImageDefaultDrawOptions = {goTile};
  GIFImageMaxFramePixels = 1000;
  // Takes its copy of the defaults here, so the changes made to them further down must not show in
  // it.
  TGIFImage doc;
  // A settings value starts from the defaults as they are when it is made, unchecked; it names what differs.
  TGIFImage chosen(TGIFImageSettings{.DitherMode = dmSierra, .Compression = gcLZW});
  GIFImageDefaultDitherMode = dmBurkes;  // later changes reach only later documents
  GIFImageMaxFramePixels = 2000;
  EXPECT_EQ(chosen.ColorReduction(), rmWindowsGray);
  EXPECT_EQ(chosen.ReductionBits(), 2);
  EXPECT_EQ(chosen.DitherMode(), dmSierra);
  EXPECT_EQ(chosen.Compression(), gcLZW);
  EXPECT_EQ(chosen.DrawOptions(), TGIFDrawOptions{goTile});
  EXPECT_EQ(doc.FrameLimits().MaxFramePixels, 1000);
  // 1 << 31 does not fit a signed 32-bit int, so the value is widened before the shift.
  EXPECT_EQ(doc.FrameLimits().MaxReadPixels, std::int64_t(1) << 31);
  EXPECT_EQ(doc.ColorReduction(), rmWindowsGray);
  EXPECT_EQ(doc.ReductionBits(), 2);
  EXPECT_EQ(doc.DitherMode(), dmStucki);
  EXPECT_EQ(doc.Compression(), gcRLE);
  EXPECT_EQ(doc.ThreadPriority(), tpLowest);
  EXPECT_EQ(doc.AnimationSpeed(), 5000);
  EXPECT_EQ(doc.DrawOptions(), TGIFDrawOptions{goTile});
  EXPECT_EQ(doc.BackgroundColorOverride(), clNone);
  EXPECT_TRUE(doc.Empty());
  EXPECT_EQ(doc.Width(), 0);
  EXPECT_EQ(doc.Height(), 0);
  EXPECT_EQ(doc.GetVersion(), gvUnknown);
  // No colours anywhere: colour resolution -1 and bits per pixel 0 give 0x70 | 7.
  EXPECT_EQ(doc.Header().ScreenDescriptor().PackedFields, 0x77);
}

TEST(GIFDocument, WarningsReachTheHandlerWithTheirSender) {
  TGIFImage doc;
  TGIFSubImage* frame = AddFrame(doc);
  frame->ColorMap().Add(clRed);
  struct Case {
    const char* name;
    TPersistent* sender;
    std::function<void()> warn;
  };
  // Each message equals the case's name, so the comparison below shows both that the right object
  // was passed as sender and that the text arrived unchanged.
  const Case cases[] = {
      {"frame", frame, [&] { frame->Warning(gsWarning, "frame"); }},
      {"frame list", &doc.Images(), [&] { doc.Images().Warning(gsWarning, "frame list"); }},
      {"extension list", &frame->Extensions(), [&] { frame->Extensions().Warning(gsWarning, "extension list"); }},
      {"header", &doc.Header(), [&] { doc.Header().Warning(gsWarning, "header"); }},
      {"local colour table", &frame->ColorMap(), [&] { frame->ColorMap().Warning(gsWarning, "local colour table"); }},
      {"global colour table", &doc.GetColorMap(), [&] { doc.GetColorMap().Warning(gsWarning, "global colour table"); }},
  };
  // Without a handler nothing happens.
  for (const Case& c : cases) c.warn();

  std::vector<std::tuple<TPersistent*, TGIFSeverity, std::string>> got;
  doc.OnWarning = [&](TPersistent* sender, TGIFSeverity severity, const std::string& message) {
    got.emplace_back(sender, severity, message);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    c.warn();
    // Fatal, because back() on an empty vector is undefined. Just the last warning is compared,
    // which leaves room for others before it.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), std::make_tuple(c.sender, gsWarning, std::string(c.name)));
  }
}

TEST(GIFDocument, FreeingItemsTakesThemOutOfTheirLists) {
  TGIFImage doc;
  TGIFSubImage* first = AddFrame(doc);
  TGIFSubImage* second = AddFrame(doc);

  // A frame in the document.
  delete first;
  // The destructor takes the frame out of its list, so the list holds no dangling pointer and the
  // second frame moves up to index 0.
  ASSERT_EQ(doc.Images().GetCount(), 1);
  EXPECT_EQ(doc.Images().GetImage(0), second);

  // A frame made for the document but never added.
  { TGIFSubImage loose(&doc); }
  EXPECT_EQ(doc.Images().GetCount(), 1);

  // The graphic control extension that is the frame's reference, transparent.
  auto* gce = AddExtension<TGIFGraphicControlExtension>(*second);
  // The frame keeps pointing at the first control extension it was given, so which one governs
  // transparency depends on the order of adding.
  auto* later = AddExtension<TGIFGraphicControlExtension>(*second);  // a second one does not take over
  auto* comment = AddExtension<TGIFCommentExtension>(*second);
  EXPECT_EQ(second->GraphicControlExtension(), gce);
  gce->SetTransparent(true);
  EXPECT_TRUE(second->Transparent());
  delete gce;
  // The reference is cleared when its extension goes. The other control extension, still in the
  // list, does not take its place, so the frame has no transparency any more.
  EXPECT_EQ(second->GraphicControlExtension(), nullptr);
  EXPECT_FALSE(second->Transparent());
  // The remaining two close the gap and keep their order.
  ASSERT_EQ(second->Extensions().GetCount(), 2);
  EXPECT_EQ(second->Extensions().GetExtension(0), later);
  EXPECT_EQ(second->Extensions().GetExtension(1), comment);
  EXPECT_EQ(&comment->SubImage(), second);
  EXPECT_EQ(comment->Image(), &doc);

  // Deleting through the list frees exactly once (the sanitizer build sees a double free).
  second->Extensions().Delete(0);
  EXPECT_EQ(second->Extensions().GetCount(), 1);
  doc.Images().Delete(0);
  EXPECT_TRUE(doc.Empty());
}

// Clearing and deleting many items is linear: no item is erased from the front of what is left, and a freed item
// does not search the list it has left (quadratic, 200,000 frames would take seconds). The lists know their items.
TEST(GIFDocument, ManyFramesAreFreedInOnePass) {
  TGIFImage doc;
  constexpr int kFrames = 200000;
  for (int i = 0; i < kFrames; ++i) AddFrame(doc);
  // Index 1 is chosen so that a frame before it goes away: the kept frame must move to index 0 and
  // still be the same object.
  TGIFSubImage* kept = doc.Images().GetImage(1);
  EXPECT_EQ(kept->List(), &doc.Images());
  // One flag per frame, by position. With the flags of frames 1 and 199,999 cleared, a single pass
  // frees the other 199,998.
  std::vector<bool> doomed(kFrames, true);
  doomed[1] = false;
  doomed[kFrames - 1] = false;
  doc.Images().DeleteMarked(doomed);
  ASSERT_EQ(doc.Images().GetCount(), 2);
  EXPECT_EQ(doc.Images().GetImage(0), kept);

  // Taken out, an item belongs to no list, and freeing it touches none.
  TGIFSubImage* last = doc.Images().GetImage(1);
  // Remove returns the old position and hands ownership to the caller, hence the delete below.
  // With List() null, the destructor has no list to take the frame out of.
  EXPECT_EQ(doc.Images().Remove(last), 1);
  EXPECT_EQ(last->List(), nullptr);
  delete last;
  EXPECT_EQ(doc.Images().GetCount(), 1);

  // Fills the list again so that Clear is also run with a large number of frames.
  for (int i = 0; i < kFrames; ++i) AddFrame(doc);
  doc.Clear();
  EXPECT_TRUE(doc.Empty());
}

TEST(GIFDocument, ClearEmptiesTheDocument) {
  TGIFImage doc;
  AddExtension<TGIFCommentExtension>(*AddFrame(doc));
  doc.GetColorMap().Add(clRed);
  doc.SetWidth(10);
  doc.SetHeight(5);
  // The comment extension raises the version to 89a, which shows there was something to clear.
  EXPECT_EQ(doc.GetVersion(), gv89a);
  doc.Clear();
  EXPECT_TRUE(doc.Empty());
  EXPECT_EQ(doc.GetColorMap().Count(), 0);
  EXPECT_EQ(doc.Width(), 0);
  EXPECT_EQ(doc.Height(), 0);
}

TEST(GIFDocument, ScreenSizeCannotCutFrames) {
  TGIFImage doc;
  int changes = 0;
  doc.OnChange = [&](TGraphic&) { ++changes; };
  TGIFSubImage* frame = AddFrame(doc);
  // Writing the descriptor directly gives no change event, as the count of 0 below confirms. The
  // frame's right edge is 4 + 96 = 100 and its bottom 2 + 92 = 94, so 99 and 93 are each one too
  // small.
  frame->ImageDescriptor().Left = 4;
  frame->ImageDescriptor().Width = 96;
  frame->ImageDescriptor().Top = 2;
  frame->ImageDescriptor().Height = 92;
  ExpectRaises<GIFException>([&] { doc.SetWidth(99); }, "Image width too small for contained frames");
  ExpectRaises<GIFException>([&] { doc.SetHeight(93); }, "Image height too small for contained frames");
  // A refused size raises before anything is changed or announced.
  EXPECT_EQ(changes, 0);
  doc.SetWidth(100);
  doc.SetHeight(94);
  // Setting the size it already has is not a change, so two events are expected from the three
  // successful calls.
  doc.SetHeight(94);
  EXPECT_EQ(doc.Width(), 100);
  EXPECT_EQ(doc.Height(), 94);
  EXPECT_EQ(changes, 2);
}

TEST(GIFVersionOf, ItemsAndDocuments) {
  TGIFImage doc;
  TGIFSubImage* a = AddFrame(doc);
  TGIFSubImage* b = AddFrame(doc);
  EXPECT_EQ(a->GetVersion(), gv87a);
  EXPECT_EQ(doc.GetVersion(), gv87a);
  EXPECT_EQ(doc.Header().GetVersion(), gv87a);
  // A non-zero aspect ratio needs 89a, so the header's own version rises while the document's,
  // taken from its frames, stays at 87a.
  doc.Header().ScreenDescriptor().AspectRatio = 49;
  EXPECT_EQ(doc.Header().GetVersion(), gv89a);
  EXPECT_EQ(doc.GetVersion(), gv87a);  // the header does not take part
  // One item that needs 89a is enough: it raises its frame, and that frame raises the document,
  // although the other frame has no extensions.
  AddExtension<TGIFCommentExtension>(*b);
  EXPECT_EQ(b->GetVersion(), gv89a);
  EXPECT_EQ(doc.GetVersion(), gv89a);
  EXPECT_EQ(b->Extensions().GetExtension(0)->GetVersion(), gv89a);
}

TEST(GIFList, OperationsAndIndexErrors) {
  TGIFImage doc;
  std::vector<TGIFSubImage*> f;
  for (int i = 0; i < 4; ++i) f.push_back(AddFrame(doc));
  TGIFImageList& list = doc.Images();
  // Describes the list by creation numbers: each entry is the position in f of the frame found
  // there. A frame that is not in f would show as 4, the size of f.
  auto order = [&] {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i)
      out.push_back(static_cast<int>(std::find(f.begin(), f.end(), list.GetImage(i)) - f.begin()));
    return out;
  };
  // Swaps the two ends: 0 1 2 3 becomes 3 1 2 0.
  list.Exchange(0, 3);
  EXPECT_EQ(order(), (std::vector<int>{3, 1, 2, 0}));
  // The target index counts after the item has been taken out: without the 3 the list is 1 2 0,
  // and position 2 there gives 1 2 3 0.
  list.Move(0, 2);
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(list.First(), f[1]);
  EXPECT_EQ(list.Last(), f[0]);
  EXPECT_EQ(list.IndexOf(f[3]), 2);
  EXPECT_EQ(list.Remove(f[3]), 2);  // not freed: the test owns it now
  // Takes over the frame that Remove released; from here on the pointer in f is used for
  // comparison.
  std::unique_ptr<TGIFSubImage> removed(f[3]);
  // Looking for an item that is not in the list gives -1 and raises nothing, unlike an index out
  // of range.
  EXPECT_EQ(list.Remove(f[3]), -1);
  EXPECT_EQ(list.IndexOf(f[3]), -1);
  // Inserts in front of the item now at index 1: 1 2 0 becomes 1 3 2 0.
  list.Insert(1, std::move(removed));
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2, 0}));
  auto replacement = std::make_unique<TGIFSubImage>(&doc);
  TGIFSubImage* r = replacement.get();
  // The list takes the new frame and returns the old one to the caller. The old frame is freed at
  // the end of the test, before doc, which was declared earlier.
  std::unique_ptr<TGIFItem> old = list.SetImage(0, std::move(replacement));
  EXPECT_EQ(old.get(), f[1]);
  EXPECT_EQ(list.GetImage(0), r);

  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"GetItem(-1)", [&] { list.GetItem(-1); }, "List index out of bounds (-1)"},
      {"GetItem(Count)", [&] { list.GetItem(4); }, "List index out of bounds (4)"},
      {"Delete(Count)", [&] { list.Delete(4); }, "List index out of bounds (4)"},
      {"Insert(Count + 1)", [&] { list.Insert(5, std::make_unique<TGIFSubImage>(&doc)); },
       "List index out of bounds (5)"},
      {"Exchange", [&] { list.Exchange(0, 7); }, "List index out of bounds (7)"},
      {"Move", [&] { list.Move(-2, 1); }, "List index out of bounds (-2)"},
      {"SetItem", [&] { list.SetItem(9, std::make_unique<TGIFSubImage>(&doc)); }, "List index out of bounds (9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRaises<EListError>(c.call, c.message);
  }
  // The failed calls have changed nothing: still the four frames that were there before.
  EXPECT_EQ(list.GetCount(), 4);
  // A frame refused by a list stays the caller's and is freed by it.
  ExpectRaises<GIFException>([&] { r->Extensions().Add(std::make_unique<TGIFSubImage>(&doc)); },
                             "Object type not supported for operation");
  // Frees the frames, so r and the pointers in f to frames still in the list must not be followed
  // after this.
  list.Clear();
  ExpectRaises<EListError>([&] { list.First(); }, "List index out of bounds (0)");
  // On an empty list Last asks for index Count - 1, which explains the -1 in the message.
  ExpectRaises<EListError>([&] { list.Last(); }, "List index out of bounds (-1)");
}

TEST(GIFHeader, AssignAndBackgroundColour) {
  TGIFImage doc;
  std::vector<std::string> warnings;
  doc.OnWarning = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  // A header can stand alone without a document, which is enough for a source to copy from.
  TGIFHeader source(nullptr);
  // The fourth field is the background colour index: 1 selects the second colour, white.
  source.ScreenDescriptor() = {96, 92, 0x91, 1, 49};
  source.ColorMap().Add(clBlack);
  source.ColorMap().Add(clWhite);
  TGIFHeader& header = doc.Header();
  header.Assign(source);
  EXPECT_EQ(header.ScreenDescriptor(), source.ScreenDescriptor());
  EXPECT_EQ(header.ColorMap().Count(), 2);
  EXPECT_EQ(header.GetBackgroundColor(), clWhite);

  // Valid indexes are 0 and 1. An index beyond a filled table gives a warning and becomes 0, and
  // no exception is raised.
  header.SetBackgroundColorIndex(2);  // beyond the two colours
  EXPECT_EQ(warnings, std::vector<std::string>{"Invalid color index"});
  EXPECT_EQ(header.GetBackgroundColorIndex(), 0);
  // Red is not in the table, so it is appended as entry 2 and the background index is pointed at
  // it.
  header.SetBackgroundColor(clRed);  // added
  EXPECT_EQ(header.GetBackgroundColorIndex(), 2);
  EXPECT_EQ(header.ColorMap().Count(), 3);

  TGIFLocalColorMap table(nullptr);
  table.Add(clLime);
  // Assigning a colour table replaces the colours and also resets the screen descriptor, so size
  // and background index from the earlier assignment are gone.
  header.Assign(table);
  EXPECT_EQ(header.ScreenDescriptor(), TGIFScreenDescriptor{});
  EXPECT_EQ(header.ColorMap().Count(), 1);
  header.ColorMap().Clear();
  // With no colours there is nothing to check against, so 200 is kept and the number of warnings
  // stays at 1. A caller may thus set the index before the table is filled.
  header.SetBackgroundColorIndex(200);  // an empty table takes any index
  EXPECT_EQ(header.GetBackgroundColorIndex(), 200);
  EXPECT_EQ(warnings.size(), 1u);
  ExpectRaises<EConvertError>([&] { header.Assign(TGIFTrailer(nullptr)); },
                              "Cannot assign a TGIFTrailer to a TGIFHeader");
}

TEST(GIFRegistry, BuiltInClassesAndLookupOrder) {
  RegistryReset reset;
  // Starts from empty registries, so what earlier tests registered does not count; asking for the
  // entries below fills in the built-in ones.
  FreeExtensionRegistries();
  const auto& entries = ExtensionRegistry().Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Label, 0x01);
  EXPECT_EQ(entries[0].ExtensionClass, &TGIFTextExtension::Class);
  EXPECT_EQ(entries[1].Label, 0xF9);
  EXPECT_EQ(entries[1].ExtensionClass, &TGIFGraphicControlExtension::Class);
  EXPECT_EQ(entries[2].Label, 0xFE);
  EXPECT_EQ(entries[2].ExtensionClass, &TGIFCommentExtension::Class);
  EXPECT_EQ(entries[3].Label, 0xFF);
  EXPECT_EQ(entries[3].ExtensionClass, &TGIFApplicationExtension::Class);
  const auto& apps = AppExtensionRegistry().Entries();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].Identifier, TGIFApplicationRec::Of("NETSCAPE", "2.0"));
  EXPECT_EQ(apps[1].Identifier, TGIFApplicationRec::Of("ANIMEXTS", "1.0"));

  // A class record is a name with two function pointers. Taking both pointers from the comment
  // class gives a record that behaves the same but can be told apart by its address.
  const TGIFExtensionClassInfo myComment = {"TMyComment", TGIFCommentExtension::Class.Create,
                                            TGIFCommentExtension::Class.FindSubExtension};
  // The label 0xFE now has two entries, and the later one wins. The registry keeps the address of
  // this local record, so the entry has to be gone before the record is; GIFImageFinalize below
  // sees to that.
  TGIFExtension::RegisterExtension(0xFE, &myComment);
  const Bytes comment{0xFE, 0x00};
  TBytesStream s(comment.data(), comment.size());
  EXPECT_EQ(TGIFExtension::FindExtension(s), &myComment);
  // The search reads the label but sets the stream back, so the class that was found can read its
  // block from the beginning.
  EXPECT_EQ(s.Position(), 0);

  // Shutdown frees the registries; the next use starts from the built-in entries.
  testsupport::DefaultsGuard guard;
  GIFImageInitialize();
  GIFImageFinalize();
  TBytesStream again(comment.data(), comment.size());
  EXPECT_EQ(TGIFExtension::FindExtension(again), &TGIFCommentExtension::Class);
}

TEST(GIFRegistry, FindExtensionFromTheBlock) {
  RegistryReset reset;
  struct Case {
    const char* name;
    // Starts after the introducer 0x21, which FindExtension expects to have been read already.
    Bytes block;  // from the label on
    TGIFExtensionClass expected;
  };
  // The label picks the class, and for 0xFF the identifier picks again among the application
  // classes. Sizes of 10 and above get that second look, with a missing eleventh byte not fatal as
  // long as the stated size is there; size 9 stays with the base class, which refuses it on
  // loading.
  const Case cases[] = {
      {"graphic control", {0xF9, 4, 0, 0, 0, 0, 0}, &TGIFGraphicControlExtension::Class},
      {"plain text", {0x01, 12}, &TGIFTextExtension::Class},
      {"unknown label", {0x77, 0}, nullptr},
      {"nothing to read", {}, nullptr},
      {"NETSCAPE2.0", Concat({{0xFF, 11}, Text("NETSCAPE2.0"), {3, 1, 0, 0, 0}}), &TGIFAppExtNSLoop::Class},
      {"ANIMEXTS1.0", Concat({{0xFF, 11}, Text("ANIMEXTS1.0"), {3, 1, 0, 0, 0}}), &TGIFAppExtNSLoop::Class},
      {"other identifier", Concat({{0xFF, 11}, Text("XMP DataXMP"), {1, 'x', 0}}), &TGIFUnknownAppExtension::Class},
      {"size 10", Concat({{0xFF, 10}, Text("ABCDEFGH12"), {0}}), &TGIFUnknownAppExtension::Class},
      {"size 10 cut short", Concat({{0xFF, 10}, Text("ABC")}), nullptr},
      {"size 9 is left to the base class", Concat({{0xFF, 9}, Text("ABCDEFGH1"), {0}}),
       &TGIFApplicationExtension::Class},
      {"size 12 is read by its first 11 bytes", Concat({{0xFF, 12}, Text("NETSCAPE2.0x"), {3, 1, 0, 0, 0}}),
       &TGIFAppExtNSLoop::Class},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBytesStream s(c.block.data(), c.block.size());
    EXPECT_EQ(TGIFExtension::FindExtension(s), c.expected);
    // The position is restored also when no class was found or the data ended early.
    EXPECT_EQ(s.Position(), 0);
  }
}

TEST(GIFExtensions, WrittenForms) {
  TGIFImage doc;
  TGIFSubImage* frame = AddFrame(doc);
  auto* loop = AddExtension<TGIFAppExtNSLoop>(*frame);
  auto* comment = AddExtension<TGIFCommentExtension>(*frame);
  // The empty line vanishes in the written form, because a sub-block of length 0 would end the
  // comment and cut off "b".
  comment->Text() = {"a", "", "b"};
  auto* gce = AddExtension<TGIFGraphicControlExtension>(*frame);
  // Two different bytes, so that the expected 2, 1 shows the low byte going first.
  gce->SetDelay(0x0102);
  gce->SetDisposal(dmPrevious);
  gce->SetUserInput(true);
  struct Case {
    const char* name;
    // Runs just before the extension is saved and may change an object that other cases share, so
    // the order counts: the new loop extension has to be written before its loop count and buffer
    // size are set.
    std::function<void()> setup;
    TGIFExtension* extension;
    Bytes bytes;
  };
  // The buffer size adds a sub-block of length 5: the id 2 and 1000 as four bytes, E8 03 00 00. In
  // the control block 0x0E is disposal 3 << 2 = 0x0C plus 0x02 for user input.
  const Case cases[] = {
      {"new loop extension", [] {}, loop, Concat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {3, 1, 0, 0, 0}})},
      {"loop with buffer size",
       [&] {
         loop->Loops = 2;
         loop->BufferSize = 1000;
       },
       loop, Concat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {3, 1, 2, 0, 5, 2, 0xE8, 3, 0, 0, 0}})},
      {"comment with an empty line", [] {}, comment, {0x21, 0xFE, 1, 'a', 1, 'b', 0}},
      {"graphic control", [] {}, gce, {0x21, 0xF9, 4, 0x0E, 2, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    TMemoryStream s;
    c.extension->SaveToStream(s);
    EXPECT_EQ(Written(s), c.bytes);
  }
  EXPECT_EQ(gce->GetDisposal(), dmPrevious);
  EXPECT_TRUE(gce->GetUserInput());
  EXPECT_FALSE(gce->GetTransparent());
}

TEST(GIFExtensions, ReadingAFramesExtensions) {
  struct Case {
    const char* name;
    Bytes data;
    std::vector<std::string> classes;
    // Stream position after loading. The byte that ends the list is left unread, so the caller can
    // look at it.
    std::int64_t stopsAt;
    std::vector<std::string> warnings;
  };
  // 3 bytes of introducer, label and size, 11 of identifier and 5 of loop data make 19; the other
  // block has 3 + 11 + 6 = 20. With the 7 bytes of the comment, reading stops at 46, on the 0x2C.
  const Bytes nsloop = Concat({{0x21, 0xFF, 0x0B}, Text("ANIMEXTS1.0"), {3, 9, 5, 0, 0}});
  const Bytes other = Concat({{0x21, 0xFF, 0x0B}, Text("XMP DataXMP"), {2, 'h', 'i', 1, '!', 0}});
  const Case cases[] = {
      {"extensions up to the image",
       Concat({{0x21, 0xFE, 1, 'a', 1, 'b', 0}, nsloop, other, {0x2C}}),
       {"TGIFCommentExtension", "TGIFAppExtNSLoop", "TGIFUnknownAppExtension"},
       7 + 19 + 20,
       {}},
      {"up to the trailer", {0x21, 0xF9, 4, 1, 0, 0, 3, 0, 0x3B}, {"TGIFGraphicControlExtension"}, 8, {}},
      {"a stray byte ends the list",
       {0x21, 0xFE, 0, 0x00, 0x2C},
       {"TGIFCommentExtension"},
       3,
       {"Invalid extension introducer"}},
      {"the end of the stream", {0x21, 0xFE, 1, 'z', 0}, {"TGIFCommentExtension"}, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    std::vector<std::string> warnings;
    doc.OnWarning = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    TGIFSubImage* frame = AddFrame(doc);
    TBytesStream s(c.data.data(), c.data.size());
    // Keeps reading while it meets 0x21. An image, a trailer or the end of the stream finishes
    // quietly; another byte gives a warning but no exception, and what was read so far stays.
    frame->Extensions().LoadFromStream(s, *frame);
    std::vector<std::string> classes;
    for (int i = 0; i < frame->Extensions().GetCount(); ++i)
      classes.push_back(frame->Extensions().GetExtension(i)->ClassName());
    EXPECT_EQ(classes, c.classes);
    EXPECT_EQ(s.Position(), c.stopsAt);
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(GIFExtensions, ReadBackValues) {
  TGIFImage doc;
  TGIFSubImage* frame = AddFrame(doc);
  // The colours have to be there before the index 1 in the control block can be resolved to white.
  frame->ColorMap().Add(clBlack);
  frame->ColorMap().Add(clWhite);
  // The packed byte 0x05 holds disposal 1 in bits 2 to 4 and the transparent flag in bit 0. The
  // delay 10 00 is 16, and the next byte, 1, is the transparent index.
  const Bytes data = Concat({{0x21, 0xF9, 4, 0x05, 0x10, 0, 1, 0},
                             {0x21, 0xFF, 0x0B},
                             Text("ANIMEXTS1.0"),
                             {3, 9, 5, 0, 0},
                             {0x21, 0xFF, 0x0B},
                             Text("XMP DataXMP"),
                             {2, 'h', 'i', 0},
                             {0x21, 0x01, 12, 1, 0, 2, 0, 3, 0, 4, 0, 8, 9, 1, 0, 2, 'o', 'k', 0}});
  TBytesStream s(data.data(), data.size());
  frame->Extensions().LoadFromStream(s, *frame);
  ASSERT_EQ(frame->Extensions().GetCount(), 4);
  auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(frame->Extensions().GetExtension(0));
  ASSERT_NE(gce, nullptr);
  // Loading makes the control extension the frame's reference too, just as adding one in code
  // does, and this is where Transparent gets its answer.
  EXPECT_EQ(frame->GraphicControlExtension(), gce);
  EXPECT_TRUE(frame->Transparent());
  EXPECT_EQ(gce->GetDelay(), 16);
  EXPECT_EQ(gce->GetDisposal(), dmNoDisposal);
  EXPECT_EQ(gce->GetTransparentColor(), clWhite);
  // id 9 has low bits 1: the loop count.
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame->Extensions().GetExtension(1));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->Loops, 5);
  EXPECT_EQ(loop->GetIdentifier(), "ANIMEXTS");
  EXPECT_EQ(loop->GetAuthentication(), "1.0");
  auto* raw = dynamic_cast<TGIFUnknownAppExtension*>(frame->Extensions().GetExtension(2));
  ASSERT_NE(raw, nullptr);
  TMemoryStream out;
  raw->SaveToStream(out);
  // An application block of an unknown kind is kept as raw sub-blocks and written back byte for
  // byte, so its contents survive a load and save.
  EXPECT_EQ(Written(out), Concat({{0x21, 0xFF, 0x0B}, Text("XMP DataXMP"), {2, 'h', 'i', 0}}));
  auto* text = dynamic_cast<TGIFTextExtension*>(frame->Extensions().GetExtension(3));
  ASSERT_NE(text, nullptr);
  // After the size 12 come left 1, top 2, width 3 and height 4 as words, then cell width 8, cell
  // height 9, foreground 1 and background 0.
  EXPECT_EQ(text->Data().Width, 3);
  EXPECT_EQ(text->Data().CellHeight, 9);
  EXPECT_EQ(text->Data().TextFGColorIndex, 1);
  EXPECT_EQ(text->Text(), std::vector<std::string>{"ok"});

  gce->SetTransparentColorIndex(9);  // beyond the two colours
  // The same rule as for the header's background index: beyond a filled table the index becomes 0,
  // and with no table it is taken as given.
  EXPECT_EQ(gce->GetTransparentColorIndex(), 0);
  frame->ColorMap().Clear();
  gce->SetTransparentColorIndex(9);  // no colour table anywhere
  EXPECT_EQ(gce->GetTransparentColorIndex(), 9);
}

// A graphic control block is read by its size, as giflib and Pillow read it, and written as what is written: the
// 4 bytes and a terminator, whatever size it was read with (a size of 8 before 4 bytes is a file no peer reads).
TEST(GIFExtensions, GraphicControlBlockOfAnySize) {
  struct Case {
    const char* name;
    Bytes block;  // after 21 F9
    int delay;
    // False for a short or cut block although bit 0 of its packed byte 0x01 is set. The delay that
    // was read is kept, but a colour index is not relied on unless the block is complete.
    bool transparent;
    bool warns;  // "Premature end of data"
    // Nothing may follow a cut block: bytes appended after it would be read as the rest of its 8.
    bool last;   // the stream ends with the block
  };
  const Case kCases[] = {
      {"size 4", {4, 0x01, 7, 0, 3, 0}, 7, true, false, false},
      {"size 8, the rest passed over", {8, 0x01, 7, 0, 3, 0xAA, 0xBB, 0xCC, 0xDD, 0}, 7, true, false, false},
      {"size 0: no fields", {0}, 0, false, true, false},
      {"size 3: fields cut short", {3, 0x01, 7, 0, 0}, 7, false, true, false},
      {"cut by the end of the stream", {8, 0x01, 7, 0, 3, 0xAA}, 7, false, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    std::vector<std::string> warnings;
    doc.OnWarning = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    TGIFSubImage* frame = AddFrame(doc);
    // A comment after the block shows where reading stopped.
    const Bytes data = Concat({{0x21, 0xF9}, c.block, c.last ? Bytes{} : Bytes{0x21, 0xFE, 1, 'x', 0}});
    TBytesStream stream(data.data(), data.size());
    frame->Extensions().LoadFromStream(stream, *frame);
    auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(frame->Extensions().GetExtension(0));
    ASSERT_NE(gce, nullptr);
    EXPECT_EQ(gce->GetDelay(), c.delay);
    EXPECT_EQ(frame->Transparent(), c.transparent);
    EXPECT_EQ(warnings, c.warns ? std::vector<std::string>{"Premature end of data"} : std::vector<std::string>{});
    if (!c.last) {
      // Finding the comment means the whole block was consumed, surplus bytes and terminator
      // included. Had reading stopped short, the next byte would not be an introducer and the list
      // would end.
      ASSERT_EQ(frame->Extensions().GetCount(), 2);
      EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(frame->Extensions().GetExtension(1)), nullptr);
    }
    TMemoryStream out;
    gce->SaveToStream(out);
    const Bytes written = Written(out);
    // Introducer, label, size, four data bytes and terminator make 8. The delay's low byte is at
    // offset 4, after the packed byte, and the delays used here fit in it.
    ASSERT_EQ(written.size(), 8u);
    EXPECT_EQ(written[2], 4);
    EXPECT_EQ(written[4], c.delay);
    EXPECT_EQ(written[7], 0);
  }
  // A record changed by hand is written with the size of what is written, too; so is plain text.
  TGIFImage doc;
  TGIFSubImage* frame = AddFrame(doc);
  auto* gce = AddExtension<TGIFGraphicControlExtension>(*frame);
  // Saving goes by the fixed layout and not by these fields, so the 8 comes out as 4 and the
  // terminator 5 as 0.
  gce->Data().BlockSize = 8;
  gce->Data().Terminator = 5;
  auto* text = AddExtension<TGIFTextExtension>(*frame);
  text->Data().BlockSize = 9;
  TMemoryStream out;
  gce->SaveToStream(out);
  text->SaveToStream(out);
  const Bytes written = Written(out);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), (Bytes{0x21, 0xF9, 4, 0, 0, 0, 0, 0}));
  // The control block takes the first 8 bytes; two more skip the introducer and label of the text
  // extension, and there is its size, 12 instead of the 9 set above.
  EXPECT_EQ(written[8 + 2], 12);
}

TEST(GIFExtensions, ReadingErrors) {
  struct Case {
    const char* name;
    Bytes data;
    const char* message;
  };
  // The two sub-block cases go by the id: a loop count needs 3 bytes, id and word, and a buffer
  // size needs 5, id and four bytes. Less than that raises, while a short graphic control block is
  // met with a warning.
  const Case cases[] = {
      {"unknown label", {0x21, 0x77, 0}, "Unknown extension type"},
      {"application block size 9", Concat({{0x21, 0xFF, 9}, Text("ABCDEFGH1"), {0}}),
       "Unsupported Application Extension block size"},
      {"identifier cut short", Concat({{0x21, 0xFF, 11}, Text("NETSC")}), "Premature end of data"},
      {"loop sub-block too short", Concat({{0x21, 0xFF, 11}, Text("NETSCAPE2.0"), {2, 1, 0, 0}}), "Invalid GIF data"},
      {"buffer sub-block too short", Concat({{0x21, 0xFF, 11}, Text("NETSCAPE2.0"), {3, 2, 0, 0, 0}}),
       "Invalid GIF data"},
      {"plain text record cut short", {0x21, 0x01, 12, 1, 2}, "Premature end of data"},
      {"raw sub-block cut short", Concat({{0x21, 0xFF, 11}, Text("XMP DataXMP"), {5, 'a'}}), "Premature end of data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    TGIFSubImage* frame = AddFrame(doc);
    // Already in the list before loading, so that the count afterwards shows what a failure leaves
    // behind.
    AddExtension<TGIFCommentExtension>(*frame);
    TBytesStream s(c.data.data(), c.data.size());
    ExpectRaises<GIFException>([&] { frame->Extensions().LoadFromStream(s, *frame); }, c.message);
    EXPECT_EQ(frame->Extensions().GetCount(), 1);  // the failed one is freed, the others stay
  }
}

TEST(GIFExtensions, ApplicationIdentifierText) {
  TGIFImage doc;
  TGIFSubImage* frame = AddFrame(doc);
  // Lives on the stack and is not added to the frame's list. Declared after doc, it is destroyed
  // while its frame still exists.
  TGIFAppExtNSLoop loop(*frame);
  EXPECT_EQ(loop.GetIdentifier(), "NETSCAPE");
  EXPECT_EQ(loop.GetAuthentication(), "2.0");
  // The fields have fixed widths of 8 and 3 characters: a short text is filled up with spaces, a
  // long one is cut, so LONGER becomes LON.
  loop.SetIdentifier("AB");
  loop.SetAuthentication("LONGER");
  EXPECT_EQ(loop.GetIdentifier(), "AB      ");
  EXPECT_EQ(loop.GetAuthentication(), "LON");
  EXPECT_EQ(loop.Loops, 0);
  EXPECT_EQ(loop.BufferSize, 0u);
  TGIFBlock block(3);
  // A new block starts zeroed, so its bytes can be read before anything has been loaded into it.
  EXPECT_EQ(Bytes(block.Data(), block.Data() + 3), (Bytes{0, 0, 0}));
}
