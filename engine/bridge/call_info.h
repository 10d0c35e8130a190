// Native images of script records and arrays for the duration of one native call.
//
// A record goes to native code as a packed image of its values (strings as counted references); an
// array as a block of equally wide elements plus its highest index. An image made for a VAR argument
// is copied back into the script's value after the call. Each CallInfo owns its image, and the
// counted string references in it, until it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/exec/values.h"

namespace qova {

class CallInfo {
 public:
  virtual ~CallInfo() = default;
  // Copies what the callee left in the image back into the source value. Only for write-back images.
  virtual void CopyBack() = 0;
  // The address handed to the callee.
  virtual void* Address() = 0;
  bool WriteBack() const { return writeBack_; }

 protected:
  explicit CallInfo(bool writeBack) : writeBack_(writeBack) {}

 private:
  bool writeBack_;
};

// Kind 0: the packed image of a record (or of a record result written through the hidden argument).
class RecordImage final : public CallInfo {
 public:
  // Null when the record holds a value that cannot be imaged (nesting too deep to be anything but a
  // cycle of pointers).
  static std::unique_ptr<RecordImage> Build(Cell* source, bool writeBack);
  ~RecordImage() override;

  void CopyBack() override;
  void* Address() override { return image_.empty() ? nullptr : image_.data(); }
  const std::vector<unsigned char>& Bytes() const { return image_; }

 private:
  RecordImage(Cell* source, bool writeBack) : CallInfo(writeBack), source_(source) {}
  bool Append(Cell* value, int depth);
  void CopyBackValue(Cell* value, std::size_t& offset, bool& exhausted, int depth);

  Cell* source_;
  std::vector<unsigned char> image_;
  // Where the image holds a string reference, and whether that reference is counted (STRING) or the
  // pointer as handed out (PCHAR, whose replacement is read as a C text).
  struct StringSlot {
    std::size_t offset;
    bool counted;
    const char* original;
  };
  std::vector<StringSlot> strings_;
};

// Kind 2: the element block of an array.
class ArrayBlock final : public CallInfo {
 public:
  // Null when the element type cannot be passed. The executor knows the element type.
  static std::unique_ptr<ArrayBlock> Build(Executor& exec, Cell* source, bool writeBack);
  ~ArrayBlock() override;

  void CopyBack() override;
  void* Address() override { return count_ == 0 ? nullptr : block_.data(); }
  std::int32_t HighIndex() const { return static_cast<std::int32_t>(count_) - 1; }
  std::size_t Width() const { return width_; }

 private:
  ArrayBlock(Cell* source, bool writeBack) : CallInfo(writeBack), source_(source) {}

  Cell* source_;
  std::uint32_t count_ = 0;
  std::uint8_t elementType_ = 0;
  std::size_t width_ = 0;
  std::vector<unsigned char> block_;
  std::vector<const char*> originals_;  // PCHAR elements: the pointers handed out
};

// Width of one element of that base type in an array block; 0 when such arrays cannot be passed.
std::size_t ArrayElementWidth(std::uint8_t baseType);

}  // namespace qova
