#include "encoders/codec_adapter.h"

#include <algorithm>

namespace Quenta {

using namespace KavrinLib;

int CCodecAdapter::EncodeCallback(AVCodecContext& context, std::span<uint8_t> output, const AVFrame* picture) {
  return Boundary(-1, [&] {
    const EncodedPicture packet = static_cast<CCodecAdapter&>(*context.priv_data).Encode(Require(picture));
    if (packet.bytes.size() > output.size()) Raise(errBufferTooSmall, kBufferTooSmall);
    std::ranges::copy(packet.bytes, output.begin());

    const bool key = packet.key && !packet.bytes.empty();
    context.coded_frame.data[0] = output.data();
    context.coded_frame.key_frame = key;
    context.coded_frame.pict_type = key ? AVPictureType::Intra : AVPictureType::Predicted;
    return static_cast<int>(packet.bytes.size());
  });
}

InputType InputTypeOf(const AVCodecContext& context) {
  return {context.pix_fmt, static_cast<uint32_t>(context.width), static_cast<uint32_t>(context.height)};
}

EncodedPicture EncodeWith(IVideoEncoderEx& encoder, IRawVideoFrame& picture) {
  // Only the record tells a failure from a picture without bytes, and another library's encoder may not clear it.
  ClearError();
  ICompressedFrame* packet = encoder.Encode(&picture);
  if (!packet) RaiseRecordedError();
  if (!packet || packet->GetSize() == 0) return {};
  return {{&Require(packet->GetData()), packet->GetSize()}, packet->IsKeyFrame()};
}

}  // namespace Quenta
