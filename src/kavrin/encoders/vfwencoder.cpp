/*
 * Drives an installed Video for Windows compressor through messages to the handle that the
 * constructor opens. While the encoder is closed, the compressor's state and settings may change,
 * and RequireSettable refuses this once it is open. Start derives the output header from the input
 * header and begins compression. EncodePicture then sends one picture per call, with a running
 * number that decides which ones are requested as key pictures. The VP62 compressor also gets its
 * settings written into its saved state.
 */
#include "encoders/vfwencoder.h"

#include <algorithm>

#include "common/pictures.h"
#include "encoders/string_impl.h"
#include "varnebased/exception.h"

namespace Quenta {

using namespace Vfw;

namespace {

constexpr std::string_view kVp6Code = "VP62";

// "VFW::XVID" and "XVID" give the same tag, while another prefix such as "FF::" raises.
uint32_t ParseFourcc(std::string_view name) {
  if (const size_t separator = name.find("::"); separator != std::string_view::npos) {
    if (name.substr(0, separator) != "VFW") Raise(errNotFound, kUnknownCodec);
    name.remove_prefix(separator + 2);
  }
  std::string code(name);
  // Makes exactly four characters: "DIB" gains a space, and a longer name is cut.
  code.resize(4, ' ');
  return MakeCodecTag(code);
}

// The VP6 compressor takes its bit rate and key distance from its saved state. False for a state of unknown layout.
bool PatchVp6State(std::string& state, const VideoEncoderParam& param) {
  constexpr size_t kKnownSize = 192;
  if (state.size() < kKnownSize || !state.starts_with(kVp6Code)) return false;

  // A gop_size of 25 gives a distance of 24; 0, 1 and 2 all give 1.
  const int32_t keyDistance = param.gop_size == kNotSet ? kDefaultGopSize : std::max(param.gop_size, 2) - 1;
  const std::pair<size_t, int32_t> fields[] = {
      {20, param.bit_rate / 1000}, {56, keyDistance}, {100, 0}, {184, 2}, {188, 0},
  };
  for (const auto& [offset, value] : fields) {
    // Stores each value in little-endian order. A bit rate of 800000 becomes 800, or 0x320, so
    // bytes 20 to 23 are 20 03 00 00 in hex.
    for (size_t i = 0; i < sizeof(value); ++i) state[offset + i] = static_cast<char>(value >> (8 * i));
  }
  return true;
}

}  // namespace

uint32_t DialogCapabilities(HIC compressor) {
  uint32_t capabilities = 0;
  if (HasDialog(compressor, ICM_ABOUT)) capabilities |= capAboutDialog;
  if (HasDialog(compressor, ICM_CONFIGURE)) capabilities |= capConfigureDialog;
  return capabilities;
}

CVFWVideoEncoder::CVFWVideoEncoder(std::string_view name)
    : fourcc_(ParseFourcc(name)), compressor_(ICOpen(ICTYPE_VIDEO, fourcc_, ICMODE_COMPRESS)) {
  if (!compressor_) Raise(errNotFound, kUnknownCodec);
}

uint32_t CVFWVideoEncoder::GetCapabilities() { return DialogCapabilities(compressor_.get()) | capEncode | capState; }

IString* CVFWVideoEncoder::GetState() {
  return Boundary(nullptr, [&]() -> IString* {
    RequireSettable();
    std::string state = ReadState();
    if (!state.empty()) return new CStringImpl(std::move(state));
    // Having no state is not a failure, so the null result must not come with a reason in the
    // error record.
    ClearError();
    return nullptr;
  });
}

bool CVFWVideoEncoder::SetState(const void* data, uint32_t size) {
  return Boundary(false, [&] {
    RequireSettable();
    return Send(ICM_SETSTATE, &Require(static_cast<const uint8_t*>(data)), size) > 0;
  });
}

void CVFWVideoEncoder::RequireSettable() const {
  if (IsOpen()) Raise(errWrongState, "Can take it operation when in Open state");
}

bool CVFWVideoEncoder::Accepts(const InputType& input) {
  BITMAPINFOHEADER header = MakeBitmapHeader(input);
  return Send(ICM_COMPRESS_QUERY, &header) == ICERR_OK;
}

// Remembers the header and pitch that Start and EncodePicture depend on.
void CVFWVideoEncoder::OnInputType(IRawVideoFrame& format) {
  inputHeader_ = MakeBitmapHeader(InputType::Of(format));
  inputPitch_ = PackedPlane::Of(format).pitch;
}

void CVFWVideoEncoder::TakeParam(const VideoEncoderParam& param) {
  CopyParam(param, std::min(param.size, kVideoEncoderParamSize));
  // With 0 or 1 every picture is requested as a key picture; kNotSet keeps the interval from
  // before.
  if (Param().gop_size != kNotSet) keyInterval_ = std::max<uint32_t>(Param().gop_size, 1);

  // The state is read, patched and sent back, so its other bytes survive. A bit rate of 0 leaves
  // it alone altogether, key distance included.
  if (fourcc_ == MakeCodecTag(kVp6Code) && Param().bit_rate != 0) {
    std::string state = ReadState();
    if (PatchVp6State(state, Param())) Send(ICM_SETSTATE, state.data(), state.size());
  }
}

void CVFWVideoEncoder::Start(const InputType& input) {
  // A default InputType has format None, so this catches an Open without an input type.
  if (input.format == PixelFormat::None) Raise(errWrongState, "Please call SetInputType first");

  BITMAPINFOHEADER& outputHeader = outputFormat_.header;
  outputHeader = inputHeader_;
  outputHeader.biCompression = fourcc_;
  // Cleared here because EncodePicture reads the packet's size from this field after each
  // compression.
  outputHeader.biSizeImage = 0;
  AnnounceRates();
  if (ICSendMessage(compressor_.get(), ICM_COMPRESS_BEGIN, Argument(&inputHeader_), Argument(&outputHeader)) !=
      ICERR_OK) {
    Raise(errUnexpected, kCannotOpen);
  }
  // Restarts the count, so the first picture after each Open is requested as a key picture.
  frameNumber_ = 0;
}

std::span<const uint8_t> CVFWVideoEncoder::ExtraData() {
  const size_t size = outputFormat_.header.biSize;
  // biSize covers the header and the bytes behind it: with a 40-byte header, 44 means 4 extra
  // bytes. A size beyond OutputFormat would make the span reach past the buffer.
  if (size > sizeof(OutputFormat)) Raise(errBufferTooSmall, kBufferTooSmall);
  if (size > sizeof(BITMAPINFOHEADER)) return std::span(outputFormat_.extraData).first(size - sizeof(BITMAPINFOHEADER));
  ClearError();
  return {};
}

EncodedPicture CVFWVideoEncoder::EncodePicture(IRawVideoFrame& picture, std::span<uint8_t> output) {
  const PackedPlane plane = PackedPlane::Of(picture);
  // The pitch was fixed with the input type, and a picture laid out differently is refused before
  // it uses up a frame number.
  if (plane.pitch != inputPitch_) Raise(errBadParam, kBadInputFormat);

  uint32_t packetFlags = 0;
  ICCOMPRESS request{
      .dwFlags = frameNumber_ % keyInterval_ == 0 ? ICCOMPRESS_KEYFRAME : 0,
      .lpbiOutput = &outputFormat_.header,
      .lpOutput = output.data(),
      .lpbiInput = &inputHeader_,
      .lpInput = packer_.Pack(plane, inputHeader_),
      .lpdwFlags = &packetFlags,
      .lFrameNum = static_cast<int32_t>(frameNumber_),
      .lpbiPrev = &inputHeader_,
  };
  // Advances even if the compression below fails. With an interval of 12, numbers 0, 12 and 24 are
  // requested as key pictures.
  ++frameNumber_;
  // The reported size is checked before it is used to cut the output span, which must not reach
  // past the buffer.
  if (ICCompress(compressor_.get(), request) != ICERR_OK || outputFormat_.header.biSizeImage > output.size()) {
    Raise(errUnexpected, kEncodingFailed);
  }

  // The marker for no time is translated, not scaled, and the widening to 64 bits comes before the
  // multiplication so that it cannot overflow 32 bits.
  const int32_t ms = picture.GetTimestamp();
  return {output.first(outputFormat_.header.biSizeImage), (packetFlags & AVIIF_KEYFRAME) != 0,
          ms == kNoTimeMs ? kNoTime : int64_t{ms} * kTicksPerMs};
}

intptr_t CVFWVideoEncoder::Send(Message message, const void* data, size_t size) {
  return ICSendMessage(compressor_.get(), message, Argument(data), static_cast<intptr_t>(size));
}

void CVFWVideoEncoder::ShowDialog(Message dialog, void* parentWindow) {
  Boundary([&] {
    RequireSettable();
    Send(dialog, parentWindow);
  });
}

// Asks for the size first, without a buffer, and then for the content. An empty result means that
// there is no state.
std::string CVFWVideoEncoder::ReadState() {
  const intptr_t size = Send(ICM_GETSTATE);
  if (size <= 0) return {};  // a compressor without state may also answer that it does not know the message
  std::string state(size, '\0');
  Send(ICM_GETSTATE, state.data(), state.size());
  return state;
}

// A time base of 25 << 32 | 1 gives rate 25 and scale 1, the same as the fallback for 0. A bit
// rate of 800000 is announced as 100000 bytes per second. The answer is ignored, so a compressor
// may decline the message.
void CVFWVideoEncoder::AnnounceRates() {
  const uint64_t timeBase = Param().time_base;
  ICCOMPRESSFRAMES frames{
      .lpbiOutput = &outputFormat_.header,
      .lpbiInput = &inputHeader_,
      .lDataRate = Param().bit_rate / 8,
      .lKeyRate = Param().gop_size,
      .dwRate = timeBase != 0 ? static_cast<uint32_t>(timeBase >> 32) : 25,
      .dwScale = timeBase != 0 ? static_cast<uint32_t>(timeBase) : 1,
  };
  Send(ICM_COMPRESS_FRAMES_INFO, &frames, sizeof(frames));
}

}  // namespace Quenta
