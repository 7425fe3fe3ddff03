#include "quenta/av_pixel_format.h"

namespace Quenta {
namespace {

struct FormatPair {
  PixelFormat own;
  AVPixelFormat av;
};

constexpr FormatPair kFormats[] = {
    {PixelFormat::Yuv420P, AV_PIX_FMT_YUV420P},     {PixelFormat::Yuyv422, AV_PIX_FMT_YUYV422},
    {PixelFormat::Rgb24, AV_PIX_FMT_RGB24},         {PixelFormat::Bgr24, AV_PIX_FMT_BGR24},
    {PixelFormat::Yuv422P, AV_PIX_FMT_YUV422P},     {PixelFormat::Yuv444P, AV_PIX_FMT_YUV444P},
    {PixelFormat::Yuv410P, AV_PIX_FMT_YUV410P},     {PixelFormat::Yuv411P, AV_PIX_FMT_YUV411P},
    {PixelFormat::Gray8, AV_PIX_FMT_GRAY8},         {PixelFormat::MonoWhite, AV_PIX_FMT_MONOWHITE},
    {PixelFormat::MonoBlack, AV_PIX_FMT_MONOBLACK}, {PixelFormat::Pal8, AV_PIX_FMT_PAL8},
    {PixelFormat::Yuvj420P, AV_PIX_FMT_YUVJ420P},   {PixelFormat::Yuvj422P, AV_PIX_FMT_YUVJ422P},
    {PixelFormat::Yuvj444P, AV_PIX_FMT_YUVJ444P},   {PixelFormat::Uyvy422, AV_PIX_FMT_UYVY422},
    {PixelFormat::Uyyvyy411, AV_PIX_FMT_UYYVYY411}, {PixelFormat::Argb, AV_PIX_FMT_ARGB},
    {PixelFormat::Rgba, AV_PIX_FMT_RGBA},           {PixelFormat::Abgr, AV_PIX_FMT_ABGR},
    {PixelFormat::Bgra, AV_PIX_FMT_BGRA},           {PixelFormat::Yuv440P, AV_PIX_FMT_YUV440P},
    {PixelFormat::Yuva420P, AV_PIX_FMT_YUVA420P},   {PixelFormat::Rgb565Be, AV_PIX_FMT_RGB565BE},
    {PixelFormat::Rgb565Le, AV_PIX_FMT_RGB565LE},   {PixelFormat::Rgb555Be, AV_PIX_FMT_RGB555BE},
    {PixelFormat::Rgb555Le, AV_PIX_FMT_RGB555LE},   {PixelFormat::Bgr565Be, AV_PIX_FMT_BGR565BE},
    {PixelFormat::Bgr565Le, AV_PIX_FMT_BGR565LE},   {PixelFormat::Bgr555Be, AV_PIX_FMT_BGR555BE},
    {PixelFormat::Bgr555Le, AV_PIX_FMT_BGR555LE},   {PixelFormat::Yuva444P, AV_PIX_FMT_YUVA444P},
};

}  // namespace

AVPixelFormat ToAVPixelFormat(PixelFormat format) {
  for (const FormatPair& pair : kFormats) {
    if (pair.own == format) return pair.av;
  }
  return AV_PIX_FMT_NONE;
}

PixelFormat FromAVPixelFormat(AVPixelFormat format) {
  for (const FormatPair& pair : kFormats) {
    if (pair.av == format) return pair.own;
  }
  return PixelFormat::None;
}

}  // namespace Quenta
