#pragma once
// Owning pointers for the GLib, GObject and GStreamer handles the platform layer keeps:
// each releases its handle the way its library asks.

#include <gio/gio.h>

#include <memory>

namespace lumeira::platform {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
/// One strong reference to a GObject (a GstObject too: gst_object_unref ends in
/// g_object_unref).
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct SourceUnref {
  void operator()(GSource* source) const { g_source_unref(source); }
};
using SourcePtr = std::unique_ptr<GSource, SourceUnref>;

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
using CharPtr = std::unique_ptr<char, Free>;

/// A GError out-parameter that is freed whatever the call left in it.
class ErrorSlot {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }
  const char* message() const { return error_ != nullptr ? error_->message : ""; }
  ~ErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

 private:
  GError* error_ = nullptr;
};

}  // namespace lumeira::platform
