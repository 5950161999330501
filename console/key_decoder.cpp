#include "console/key_decoder.h"

namespace crt16 {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
// A terminal's string reply (OSC, DCS) longer than this is taken as ended.
constexpr int kLongestString = 4096;

bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool is_parameter_or_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }
bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// How many continuation bytes follow a UTF-8 lead byte; 0 for anything else.
int utf8_continuations(unsigned char byte) {
  if (byte >= 0xc2 && byte <= 0xdf) return 1;
  if (byte >= 0xe0 && byte <= 0xef) return 2;
  if (byte >= 0xf0 && byte <= 0xf4) return 3;
  return 0;
}

}  // namespace

int KeyDecoder::timeout_ms() const { return state_ == State::kEscape ? 100 : 500; }

KeyDecoder::Result KeyDecoder::start(unsigned char byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return Result::kIncomplete;
  }
  utf8_left_ = utf8_continuations(byte);
  if (utf8_left_ == 0) return done();
  state_ = State::kUtf8;
  return Result::kIncomplete;
}

KeyDecoder::Result KeyDecoder::feed(unsigned char byte) {
  switch (state_) {
    case State::kIdle:
      first_ = byte;
      reply_ = false;
      return start(byte);
    case State::kEscape:
      // ESC ESC ... is the Alt (meta) form of a key: keep waiting for it.
      if (byte == kEsc) return Result::kIncomplete;
      if (byte == '[') {
        state_ = State::kCsiFirst;
        return Result::kIncomplete;
      }
      if (byte == 'O') {
        state_ = State::kSs3;
        return Result::kIncomplete;
      }
      if (byte == ']' || byte == 'P' || byte == '_' || byte == '^') {
        state_ = State::kString;
        reply_ = true;
        string_length_ = 0;
        return Result::kIncomplete;
      }
      // Alt with a character, which may itself be a UTF-8 character.
      return start(byte);
    case State::kCsiFirst:
      // The Linux console's F1..F5 are ESC [ [ A .. ESC [ [ E.
      if (byte == '[') {
        state_ = State::kSingleFinal;
        return Result::kIncomplete;
      }
      state_ = State::kCsi;
      reply_ = byte == '?' || byte == '>' || byte == '=';
      [[fallthrough]];
    case State::kCsi:
      if (is_parameter_or_intermediate(byte)) return Result::kIncomplete;
      return done();  // a final byte, or a stray control byte that cuts it short
    case State::kSs3:
      // Some terminals put modifiers between ESC O and the final byte.
      if (!is_final(byte) && is_parameter_or_intermediate(byte)) return Result::kIncomplete;
      return done();
    case State::kSingleFinal:
      return done();
    case State::kString:
      if (byte == kBel || ++string_length_ > kLongestString) return done();
      if (byte == kEsc) state_ = State::kStringEscape;
      return Result::kIncomplete;
    case State::kStringEscape:
      if (byte == '\\') return done();
      state_ = State::kString;
      return Result::kIncomplete;
    case State::kUtf8:
      if (!is_continuation(byte) || --utf8_left_ == 0) return done();
      return Result::kIncomplete;
  }
  return done();
}

}  // namespace crt16
