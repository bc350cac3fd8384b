/*
 * Turns an AssetBody into a GInputStream. A byte vector becomes a memory stream over a GBytes that
 * owns the vector. A file becomes a FileStream, a GInputStream subtype that reads at its own
 * offset through AssetFile::read_at. The AssetFile sits in a heap optional: init allocates it
 * empty, asset_stream_new fills it, close empties it and finalize deletes it.
 */
#include "asset_stream.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace webview::gtk {
namespace {

struct FileStream {
  GInputStream parent;
  // A pointer, because GObject allocates the instance without running C++ constructors, so an
  // optional member would never be constructed.
  std::optional<AssetFile>* file;
  std::uint64_t offset;
};

struct FileStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(FileStream, file_stream, G_TYPE_INPUT_STREAM)

FileStream* as_file_stream(gpointer stream) { return G_TYPE_CHECK_INSTANCE_CAST(stream, file_stream_get_type(), FileStream); }

// Not pollable, so GIO runs the asynchronous reads WebKit makes on its own
// threads, with this.
gssize file_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  FileStream* self = as_file_stream(stream);
  // After close has emptied the optional, reads fail with G_IO_ERROR_CLOSED.
  if (!*self->file) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, "the stream is closed");
    return -1;
  }
  auto read = (*self->file)->read_at(self->offset, {static_cast<std::uint8_t*>(buffer), count});
  if (!read) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, read.error().c_str());
    return -1;
  }
  // The offset advances by the bytes read, and GIO takes a return of 0 as the end of the stream.
  self->offset += *read;
  return static_cast<gssize>(*read);
}

gboolean file_stream_close(GInputStream* stream, GCancellable*, GError**) {
  as_file_stream(stream)->file->reset();
  return TRUE;
}

void file_stream_finalize(GObject* object) {
  delete as_file_stream(object)->file;
  G_OBJECT_CLASS(file_stream_parent_class)->finalize(object);
}

void file_stream_class_init(FileStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = file_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = file_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = file_stream_close;
}

void file_stream_init(FileStream* self) {
  self->file = new std::optional<AssetFile>();
  self->offset = 0;
}

void free_bytes(gpointer bytes) { delete static_cast<std::vector<std::uint8_t>*>(bytes); }

}  // namespace

GInputStream* asset_stream_new(AssetBody body) {
  if (auto* file = std::get_if<AssetFile>(&body)) {
    auto* stream = as_file_stream(g_object_new(file_stream_get_type(), nullptr));
    stream->file->emplace(std::move(*file));
    return G_INPUT_STREAM(stream);
  }
  auto* bytes = new std::vector<std::uint8_t>(std::move(std::get<std::vector<std::uint8_t>>(body)));
  // The free function deletes the vector when the last GBytes reference drops, so the data is not
  // copied.
  GBytes* shared = g_bytes_new_with_free_func(bytes->data(), bytes->size(), free_bytes, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(shared);
  // The memory stream keeps its own reference to the bytes.
  g_bytes_unref(shared);
  return stream;
}

}  // namespace webview::gtk
