/*
 * Turns a codec context into readable text, one line for each label in the fixed order of kLabels.
 * The values come from a map built afresh on each call; a label missing from that map gets the
 * library's default instead. The label text is the only link between the list, the map and the
 * table of fractional settings, so a name must be spelled alike in each of them.
 */
#include "passes/context_dump.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "varnebased/sysutils/strings.h"

namespace Quenta {
namespace {

using KavrinLib::AVCodecContext;

// Counted in characters over the whole dump, labels and line ends included, so the cut can fall in
// the middle of a line.
constexpr size_t kMaxDumpLength = 3023;

// clang-format off
constexpr const char* kLabels[] = {
    "Codec ID", "bit_rate", "bit_rate_tolerance", "flags", "sub_id", "me_method", "extradata_size", "time_base",
    "width", "height", "gop_size", "pix_fmt", "sample_rate", "channels", "sample_fmt", "frame_size", "frame_number",
    "delay", "qcompress", "qblur", "qmin", "qmax", "max_qdiff", "max_b_frames", "b_quant_factor", "b_frame_strategy",
    "mv_bits", "header_bits", "i_tex_bits", "p_tex_bits", "i_count", "p_count", "skip_count", "misc_bits",
    "frame_bits", "codec_tag", "strict_std_compliance", "b_quant_offset", "has_b_frames", "mpeg_quant", "rc_qsquish",
    "rc_qmod_amp", "rc_qmod_freq", "rc_override_count", "rc_max_rate", "rc_min_rate", "rc_buffer_size",
    "rc_buffer_aggressivity", "i_quant_factor", "i_quant_offset", "rc_initial_cplx", "dct_algo", "lumi_masking",
    "temporal_cplx_masking", "spatial_cplx_masking", "p_masking", "dark_masking", "idct_algo", "slice_count",
    "error_concealment", "dsp_mask", "prediction_method", "debug_mv", "debug", "me_cmp", "me_sub_cmp", "mb_cmp",
    "ildct_cmp", "dia_size", "last_predictor_count", "pre_me", "me_pre_cmp", "pre_dia_size", "me_subpel_quality",
    "dtg_active_format", "me_range", "intra_quant_bias", "inter_quant_bias", "color_table_id", "global_quality",
    "coder_type", "context_model", "slice_flags", "xvmc_acceleration", "mb_decision", "stream_codec_tag",
    "scenechange_threshold", "lmin", "lmax", "noise_reduction", "rc_initial_buffer_occupancy", "inter_threshold",
    "flags2", "error_rate", "quantizer_noise_shaping", "thread_count", "me_threshold", "mb_threshold",
    "intra_dc_precision", "nsse_weight", "skip_top", "skip_bottom", "profile", "level", "lowres", "coded_width",
    "coded_height", "frame_skip_threshold", "frame_skip_factor", "frame_skip_exp", "frame_skip_cmp", "border_masking",
    "mb_lmin", "mb_lmax", "me_penalty_compensation", "skip_loop_filter", "skip_idct", "skip_frame", "bidir_refine",
    "brd_scale", "keyint_min", "refs", "chromaoffset", "trellis", "scenechange_factor"};

// These print with six decimals, all others with none. A fractional setting that is not listed
// would be rounded to a whole number: 0.7 would show as 1.
constexpr std::string_view kFractional[] = {
    "qcompress", "qblur", "b_quant_factor", "b_quant_offset", "rc_qsquish", "rc_qmod_amp", "rc_buffer_aggressivity",
    "i_quant_factor", "i_quant_offset", "rc_initial_cplx", "lumi_masking", "temporal_cplx_masking",
    "spatial_cplx_masking", "p_masking", "dark_masking", "border_masking"};
// clang-format on

// The settings that a context has of its own. Every other is at the library's default.
std::map<std::string_view, double> OwnSettings(const AVCodecContext& c) {
  // Each key must also stand in kLabels, as the dump only looks up those labels and an unmatched
  // entry would never be printed. A setting that the context begins to carry needs an entry here,
  // or the dump shows the default in its place. The flag words and the tag go through int32_t, so
  // one with only its top bit set prints as -2147483648.
  return {
      {"Codec ID", static_cast<int>(c.codec_id)},
      {"bit_rate", static_cast<double>(c.bit_rate)},
      {"flags", static_cast<int32_t>(c.flags)},
      {"flags2", static_cast<int32_t>(c.flags2)},
      {"codec_tag", static_cast<int32_t>(c.codec_tag)},
      {"extradata_size", static_cast<double>(c.extradata.size())},
      {"pix_fmt", static_cast<int>(c.pix_fmt)},
      {"sample_fmt", static_cast<int>(c.sample_fmt)},
      {"width", c.width},
      {"height", c.height},
      {"gop_size", c.gop_size},
      {"max_b_frames", c.max_b_frames},
      {"refs", c.refs},
      {"me_subpel_quality", c.me_subpel_quality},
      {"profile", c.profile},
      {"level", c.level},
      {"strict_std_compliance", c.strict_std_compliance},
      {"thread_count", c.thread_count},
      {"bit_rate_tolerance", c.bit_rate_tolerance},
      {"qmin", c.qmin},
      {"qmax", c.qmax},
      {"qblur", c.qblur},
      {"rc_max_rate", c.rc_max_rate},
      {"rc_min_rate", c.rc_min_rate},
      {"rc_buffer_size", c.rc_buffer_size},
      {"rc_initial_buffer_occupancy", c.rc_initial_buffer_occupancy},
      {"rc_buffer_aggressivity", c.rc_buffer_aggressivity},
      {"sample_rate", c.sample_rate},
      {"channels", c.channels},
      {"frame_size", c.frame_size},
  };
}

// Whole and fractional settings both arrive as double, so the label alone decides the precision: a
// width of 1280 gives "1280", a qblur of 0.5 gives "0.500000".
std::string FormatNumber(std::string_view label, double value) {
  const bool fractional = std::ranges::count(kFractional, label) > 0;
  return VarneBased::format_string("%.*f", fractional ? 6 : 0, value);
}

}  // namespace

std::string DumpCodecContext(const AVCodecContext& context) {
  const auto own = OwnSettings(context);
  std::string dump;
  for (const char* label : kLabels) {
    dump.append(label).append(": ");
    // A fraction does not fit the map of single numbers, so it is printed from the context as its
    // two parts, such as 1/25. The string_view makes this a comparison of text, where two plain
    // char pointers would compare addresses.
    if (label == std::string_view("time_base")) {
      dump += VarneBased::format_string("%d/%d", context.time_base.num, context.time_base.den);
    } else {
      const auto setting = own.find(label);
      // The library is asked only about labels without a value of their own.
      dump += FormatNumber(label, setting != own.end() ? setting->second : KavrinLib::get_option_default(label));
    }
    dump += '\n';
  }
  // A shorter dump comes back whole. From a longer one the end is lost, so the last labels of the
  // list go first: 3100 characters lose their final 77.
  return dump.substr(0, kMaxDumpLength);
}

}  // namespace Quenta
