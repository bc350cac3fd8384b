/*
 * Decodes one brotli stream into a growing vector with the library's streaming decoder, offering
 * input and draining output in 4096-byte pieces; a unique_ptr owns the decoder, so every return
 * path destroys it.
 */
#include "context/brotli_unpack.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tessavondri {
namespace {

constexpr std::size_t kBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_unpack(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> content;
  // The compressed size is only a starting capacity; insert grows the vector past it as the
  // content needs.
  content.reserve(stream.size());
  std::array<std::uint8_t, kBufferSize> output;

  // The stream is fed straight from where it lies, at most one buffer's worth per call.
  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    // Refills only once the decoder has taken all of the previous piece; a 10000-byte stream is
    // offered as 4096, 4096 and then 1808 bytes.
    if (available_in == 0) {
      available_in = std::min(kBufferSize, stream.size() - consumed);
      next_in = stream.data() + consumed;
      consumed += available_in;
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // This call's output is kept before the result is examined, because both success and
    // needs-more-output arrive with bytes written.
    content.insert(content.end(), output.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return content;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace tessavondri
