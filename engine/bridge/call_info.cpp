#include "engine/bridge/call_info.h"

#include <cstring>

#include "engine/bridge/native_text.h"
#include "engine/exec/exec.h"

namespace qova {
namespace {

// Records of records are flattened and arrays cannot hold themselves, so only pointers can make a value
// nest deeper than this: such a value is refused rather than followed round a cycle.
constexpr int kMaxDepth = 32;

constexpr std::size_t kRef = sizeof(char*);

// Bytes a value of an elementary base type occupies in a record image; 0 for the others.
std::size_t ImageWidth(std::uint8_t base) {
  return BaseWidth(base);
}

void PutPointer(std::vector<unsigned char>& bytes, const void* pointer) {
  const auto* p = reinterpret_cast<const unsigned char*>(&pointer);
  bytes.insert(bytes.end(), p, p + kRef);
}

char* GetPointer(const unsigned char* at) {
  char* pointer;
  std::memcpy(&pointer, at, kRef);
  return pointer;
}

// A PCHAR whose slot the callee pointed elsewhere receives a copy of the C text found there.
void TakeCText(Cell* cell, const char* original, const char* now) {
  if (now != original)
    EngineStringSet(&cell->Data.Str, now == nullptr ? std::string_view() : std::string_view(now));
}

}  // namespace

// ---- Record image ---------------------------------------------------------------------------------------

std::unique_ptr<RecordImage> RecordImage::Build(Cell* source, bool writeBack) {
  std::unique_ptr<RecordImage> image(new RecordImage(source, writeBack));
  for (std::uint32_t i = 0; i < ElementCount(source); ++i)
    if (!image->Append(ElementAt(source, i), 1)) return nullptr;
  return image;
}

bool RecordImage::Append(Cell* value, int depth) {
  if (depth > kMaxDepth) return false;
  const std::uint8_t base = value->Base();
  if (std::size_t width = ImageWidth(base)) {
    image_.insert(image_.end(), value->Data.Bytes, value->Data.Bytes + width);
    return true;
  }
  switch (base) {
    case tcString:
      // The image holds its own count, so the callee may replace the reference through the string
      // helpers like any other string variable.
      EngineStringAddRef(value->Data.Str);
      strings_.push_back({image_.size(), true, value->Data.Str});
      PutPointer(image_, value->Data.Str);
      return true;
    case tcPChar: {
      // C code reads a PCHAR as a zero-terminated text, so an empty one is "" rather than nil. The
      // count taken here keeps the text alive whatever the callee does with the slot. The bytes are
      // made this field's own first: the callee may write into them.
      EngineStringUnique(&value->Data.Str);
      EngineStringAddRef(value->Data.Str);
      strings_.push_back({image_.size(), false, value->Data.Str});
      PutPointer(image_, NativeCText(value->Data.Str));
      return true;
    }
    case tcRecord:
    case tcArray:
      for (std::uint32_t i = 0; i < ElementCount(value); ++i)
        if (!Append(ElementAt(value, i), depth + 1)) return false;
      return true;
    case tcPointer:
      if (value->Data.Target == nullptr) {
        PutPointer(image_, nullptr);
        return true;
      }
      return Append(value->Data.Target, depth + 1);
    default:
      return true;  // resource pointers, variants and frames have no native form: nothing is placed
  }
}

void RecordImage::CopyBack() {
  std::size_t offset = 0;
  bool exhausted = false;
  for (std::uint32_t i = 0; i < ElementCount(source_) && !exhausted; ++i)
    CopyBackValue(ElementAt(source_, i), offset, exhausted, 1);
}

void RecordImage::CopyBackValue(Cell* value, std::size_t& offset, bool& exhausted, int depth) {
  if (exhausted || depth > kMaxDepth) return;
  const std::uint8_t base = value->Base();
  auto take = [&](std::size_t width) {
    if (offset + width > image_.size()) {
      exhausted = true;  // this value and every later one keep what they had
      return false;
    }
    return true;
  };
  if (std::size_t width = ImageWidth(base)) {
    if (!take(width)) return;
    std::memcpy(value->Data.Bytes, image_.data() + offset, width);
    offset += width;
    return;
  }
  switch (base) {
    case tcString:
    case tcPChar: {
      if (!take(kRef)) return;
      const char* now = GetPointer(image_.data() + offset);
      if (base == tcString) {
        EngineStringAssign(&value->Data.Str, now);
      } else {
        for (const StringSlot& slot : strings_)
          if (slot.offset == offset) TakeCText(value, NativeCText(slot.original), now);
      }
      offset += kRef;
      return;
    }
    case tcRecord:
    case tcArray:
      for (std::uint32_t i = 0; i < ElementCount(value) && !exhausted; ++i)
        CopyBackValue(ElementAt(value, i), offset, exhausted, depth + 1);
      return;
    case tcPointer:
      if (value->Data.Target == nullptr) {
        if (take(kRef)) offset += kRef;
        return;
      }
      CopyBackValue(value->Data.Target, offset, exhausted, depth + 1);
      return;
    default:
      return;
  }
}

RecordImage::~RecordImage() {
  for (const StringSlot& slot : strings_)
    EngineStringRelease(slot.counted ? GetPointer(image_.data() + slot.offset) : slot.original);
}

// ---- Array block ----------------------------------------------------------------------------------------

std::size_t ArrayElementWidth(std::uint8_t baseType) {
  switch (baseType) {
    // The stride of a C long double array, so that native code can index the block.
    case tcExtended:
      return sizeof(long double);
    case tcString:
    case tcPChar:
      return kRef;
    case tcVariant:
      return 8;  // zero-filled: variants have no native form
    case tcS64:
      return 0;  // no block of Int64 elements is built
    default:
      return BaseWidth(baseType);
  }
}

std::unique_ptr<ArrayBlock> ArrayBlock::Build(Executor& exec, Cell* source, bool writeBack) {
  RuntimeType* elementType = exec.TypeByIndex(source->Type->ElementType);
  if (elementType == nullptr) return nullptr;
  std::unique_ptr<ArrayBlock> block(new ArrayBlock(source, writeBack));
  block->elementType_ = elementType->BaseType;
  block->width_ = ArrayElementWidth(block->elementType_);
  if (block->width_ == 0) return nullptr;
  block->count_ = ArrayLength(source);
  block->block_.assign(std::size_t(block->count_) * block->width_, 0);
  if (block->elementType_ == tcPChar) block->originals_.resize(block->count_);
  for (std::uint32_t i = 0; i < block->count_; ++i) {
    const Cell* element = ElementAt(source, i);
    unsigned char* slot = block->block_.data() + std::size_t(i) * block->width_;
    switch (block->elementType_) {
      case tcString:
        EngineStringAddRef(element->Data.Str);
        std::memcpy(slot, &element->Data.Str, kRef);
        break;
      case tcPChar: {
        // Not counted: the element keeps the text alive for the call.
        block->originals_[i] = element->Data.Str;
        const char* text = NativeCText(element->Data.Str);
        std::memcpy(slot, &text, kRef);
        break;
      }
      case tcExtended:
        std::memcpy(slot, element->Data.Extended, 10);
        break;
      case tcVariant:
        break;
      default:
        std::memcpy(slot, element->Data.Bytes, block->width_);
        break;
    }
  }
  return block;
}

void ArrayBlock::CopyBack() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    Cell* element = ElementAt(source_, i);
    const unsigned char* slot = block_.data() + std::size_t(i) * width_;
    switch (elementType_) {
      case tcString:
        EngineStringAssign(&element->Data.Str, GetPointer(slot));
        break;
      case tcPChar:
        TakeCText(element, NativeCText(originals_[i]), GetPointer(slot));
        break;
      case tcExtended:
        std::memcpy(element->Data.Extended, slot, 10);
        break;
      case tcVariant:
        break;
      default:
        std::memcpy(element->Data.Bytes, slot, width_);
        break;
    }
  }
}

ArrayBlock::~ArrayBlock() {
  if (elementType_ != tcString) return;
  for (std::uint32_t i = 0; i < count_; ++i)
    EngineStringRelease(GetPointer(block_.data() + std::size_t(i) * width_));
}

}  // namespace qova
