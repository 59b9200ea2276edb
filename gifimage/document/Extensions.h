// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Extension blocks of a frame: graphic control (label 0xF9), plain text (0x01), comment (0xFE) and application
// extensions (0xFF), the latter as the loop-count kind or kept raw.
//
// In the stream every extension is: 0x21, label, the kind's own bytes, a zero-length sub-block.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/document/GIFItem.h"

class TGIFExtension;
struct TGIFExtensionClassInfo;

// A class reference: what the registries hold and the reader asks.
using TGIFExtensionClass = const TGIFExtensionClassInfo*;
// A class reference to TGIFApplicationExtension or a descendant.
using TGIFAppExtensionClass = TGIFExtensionClass;

struct TGIFExtensionClassInfo {
  const char* ClassName;
  // A new extension of the class for frame, not yet in its list.
  std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage& frame);
  // Asked as self: the class that can read the block at the stream position (just after the label on the first
  // question): self when it knows the block, another class to ask next, or nullptr. Descendants inherit their
  // base's answer, as class operations do.
  TGIFExtensionClass (*FindSubExtension)(TGIFExtensionClass self, TStream& stream);
};

class TGIFExtension : public TGIFItem {
 public:
  // Belongs to frame and to frame's document; not added to the frame's list here.
  explicit TGIFExtension(TGIFSubImage& frame);
  // Leaves the frame's extension list first.
  ~TGIFExtension() override;
  std::string ClassName() const override { return "TGIFExtension"; }

  TGIFVersion GetVersion() const override { return gv89a; }
  // Writes 0x21 and the label; each kind writes the rest after it.
  void SaveToStream(TStream& stream) override;
  // Reads 0x21 and the label: another introducer raises "Invalid extension introducer", another label
  // "Internal error: Extension Instance does not match Extension Label".
  void LoadFromStream(TStream& stream) override;
  // The label byte.
  virtual std::uint8_t GetExtensionType() const = 0;

  static const TGIFExtensionClassInfo Class;
  // Answers self.
  static TGIFExtensionClass FindSubExtension(TGIFExtensionClass self, TStream& stream);
  // The class that reads the extension at the stream position (at its label byte), looked up from the label in
  // the extension registry and refined by FindSubExtension; nullptr when none. The position is restored.
  static TGIFExtensionClass FindExtension(TStream& stream);
  // Adds (label, class) to the extension registry; the latest registration of a label wins.
  static void RegisterExtension(std::uint8_t label, TGIFExtensionClass extensionClass);

  TGIFSubImage& SubImage() const { return *frame_; }

 private:
  TGIFSubImage* frame_;  // not owned
};

class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  // Becomes the frame's graphic control reference when the frame has none.
  explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
  // Clears the frame's transparent flag when this one's transparent bit is set, and the frame's reference when
  // it points here.
  ~TGIFGraphicControlExtension() override;
  std::string ClassName() const override { return "TGIFGraphicControlExtension"; }
  std::uint8_t GetExtensionType() const override { return 0xF9; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  static const TGIFExtensionClassInfo Class;

  bool GetTransparent() const { return (gceData_.PackedFields & gifpacked::kTransparent) != 0; }
  // Sets bit 0 and the frame's transparent flag.
  void SetTransparent(bool value);
  int GetTransparentColorIndex() const { return gceData_.TransparentColorIndex; }
  // An index at or beyond the entries of a non-empty active table warns "Invalid color index" and stores 0.
  void SetTransparentColorIndex(int index);
  TColor GetTransparentColor();
  void SetTransparentColor(TColor color);
  int GetDelay() const { return gceData_.DelayTime; }
  void SetDelay(int delay) { gceData_.DelayTime = static_cast<std::uint16_t>(delay); }
  bool GetUserInput() const { return (gceData_.PackedFields & gifpacked::kUserInput) != 0; }
  void SetUserInput(bool value);
  // Bits 4-2; values 4-7 have no member and pass through unchanged.
  TDisposalMethod GetDisposal() const {
    return static_cast<TDisposalMethod>((gceData_.PackedFields & gifpacked::kDisposal) >> gifpacked::kDisposalShift);
  }
  void SetDisposal(TDisposalMethod method);

  TGIFGCERec& Data() { return gceData_; }
  const TGIFGCERec& Data() const { return gceData_; }

 private:
  TGIFGCERec gceData_;
};

class TGIFTextExtension : public TGIFExtension {
 public:
  explicit TGIFTextExtension(TGIFSubImage& frame);
  ~TGIFTextExtension() override;
  std::string ClassName() const override { return "TGIFTextExtension"; }
  std::uint8_t GetExtensionType() const override { return 0x01; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  static const TGIFExtensionClassInfo Class;

  std::vector<std::string>& Text() { return text_; }
  TGIFPlainTextExtensionRec& Data() { return plainTextExtension_; }
  const TGIFPlainTextExtensionRec& Data() const { return plainTextExtension_; }

 private:
  std::vector<std::string> text_;
  TGIFPlainTextExtensionRec plainTextExtension_;
};

class TGIFCommentExtension : public TGIFExtension {
 public:
  explicit TGIFCommentExtension(TGIFSubImage& frame);
  ~TGIFCommentExtension() override;
  std::string ClassName() const override { return "TGIFCommentExtension"; }
  std::uint8_t GetExtensionType() const override { return 0xFE; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  static const TGIFExtensionClassInfo Class;

  std::vector<std::string>& Text() { return comment_; }
  const std::vector<std::string>& Text() const { return comment_; }

 private:
  std::vector<std::string> comment_;
};

class TGIFApplicationExtension : public TGIFExtension {
 public:
  explicit TGIFApplicationExtension(TGIFSubImage& frame);
  ~TGIFApplicationExtension() override;
  std::string ClassName() const override { return "TGIFApplicationExtension"; }
  std::uint8_t GetExtensionType() const override { return 0xFF; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  // The data sub-blocks after the identifier.
  virtual void SaveData(TStream& stream) = 0;
  virtual void LoadData(TStream& stream) = 0;

  static const TGIFExtensionClassInfo Class;
  // Chooses the application kind from the block size and identifier (see the .cpp).
  static TGIFAppExtensionClass FindSubExtension(TGIFAppExtensionClass self, TStream& stream);
  // Adds (identifier + authentication code, class) to the application registry; the latest wins.
  static void RegisterExtension(const TGIFApplicationRec& identifier, TGIFAppExtensionClass extensionClass);

  // The identifier and authentication characters, ending early at a zero byte.
  std::string GetIdentifier() const;
  std::string GetAuthentication() const;
  // The first 8 (3) characters of text, padded with spaces; the other bytes of the record stay.
  void SetIdentifier(const std::string& text);
  void SetAuthentication(const std::string& text);

  TGIFApplicationRec& Data() { return applicationData_; }
  const TGIFApplicationRec& Data() const { return applicationData_; }

 private:
  TGIFApplicationRec applicationData_;
};

// One raw data sub-block.
class TGIFBlock {
 public:
  // size 0-255 zero bytes.
  explicit TGIFBlock(int size);
  // Writes the length byte, then the bytes.
  void SaveToStream(TStream& stream) const;
  // Fills the data with ReadExact.
  void LoadFromStream(TStream& stream);
  int Size() const { return size_; }
  std::uint8_t* Data() { return data_.get(); }
  const std::uint8_t* Data() const { return data_.get(); }

 private:
  std::uint8_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

// An application extension nobody registered, kept as its data sub-blocks.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  explicit TGIFUnknownAppExtension(TGIFSubImage& frame);
  ~TGIFUnknownAppExtension() override;
  std::string ClassName() const override { return "TGIFUnknownAppExtension"; }
  void SaveData(TStream& stream) override;
  void LoadData(TStream& stream) override;
  static const TGIFExtensionClassInfo Class;

  std::vector<std::unique_ptr<TGIFBlock>>& Blocks() { return blocks_; }

 private:
  std::vector<std::unique_ptr<TGIFBlock>> blocks_;
};

// The loop count ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
  std::string ClassName() const override { return "TGIFAppExtNSLoop"; }
  void SaveData(TStream& stream) override;
  void LoadData(TStream& stream) override;
  static const TGIFExtensionClassInfo Class;

  // 0 loops for ever.
  std::uint16_t Loops = 0;
  // 0 means absent.
  std::uint32_t BufferSize = 0;
};
