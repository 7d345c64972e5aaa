#include "platform/linux/sound.hpp"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/linux/glib_ptr.hpp"

namespace lumeira::platform {
namespace {

// playbin's GstPlayFlags (gst-plugins-base, gst/playback/gstplay-enum.h; not in a public
// header): sound with its own volume, and no video or subtitles, so that a file carrying a
// picture or a video track never opens a window.
constexpr guint PLAY_FLAG_AUDIO = 1u << 1;
constexpr guint PLAY_FLAG_SOFT_VOLUME = 1u << 4;

// GStreamer is made ready once, by the first play; why it cannot be, when it cannot.
const std::optional<std::string>& gstreamer_failure() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    ErrorSlot error;
    if (!gst_init_check(nullptr, nullptr, error.out())) {
      failure =
          std::string("GStreamer cannot start: ") + (error ? error.message() : "no reason given");
    }
  });
  return failure;
}


gboolean on_bus_message(GstBus*, GstMessage* message, gpointer data) {
  // A copy: `ended` may destroy the playback, and with it this watch.
  const auto report = *static_cast<std::shared_ptr<adhan::EndReport>*>(data);
  std::optional<adhan::SoundFailure> failure;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      failure = adhan::SoundFailure{g_quark_to_string(error->domain), error->message, error->code};
      g_error_free(error);
      break;
    }
    default:
      return G_SOURCE_CONTINUE;
  }
  // Nothing is reported when the playback went while this message waited in the queue.
  report->end(std::move(failure));
  return G_SOURCE_REMOVE;
}

class GstPlayback final : public adhan::Playback {
 public:
  GstPlayback(ObjectPtr<GstElement> pipeline, SourcePtr watch, std::shared_ptr<adhan::EndReport> report)
      : pipeline_(std::move(pipeline)), watch_(std::move(watch)), report_(std::move(report)) {}

  ~GstPlayback() override {
    report_->withdraw();
    g_source_destroy(watch_.get());
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

  GstPlayback(const GstPlayback&) = delete;
  GstPlayback& operator=(const GstPlayback&) = delete;

 private:
  ObjectPtr<GstElement> pipeline_;
  SourcePtr watch_;
  std::shared_ptr<adhan::EndReport> report_;
};

}  // namespace

std::optional<std::string> file_uri(const std::filesystem::path& file) {
  if (!file.is_absolute()) return std::nullopt;
  CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

std::optional<std::string> audio_sink_from_environment() {
  const char* sink = std::getenv("LUMEIRA_AUDIO_SINK");
  if (sink == nullptr || *sink == '\0') return std::nullopt;
  return std::string(sink);
}

GstSound::GstSound(std::optional<std::string> sink) : sink_(std::move(sink)) {}

std::variant<std::unique_ptr<adhan::Playback>, std::string> GstSound::play(
    const std::filesystem::path& file, Ended ended) {
  const auto uri = file_uri(file);
  if (!uri) return "not an absolute path: " + file.string();
  if (const auto& failure = gstreamer_failure()) return *failure;

  GstElement* made = gst_element_factory_make("playbin", nullptr);
  if (made == nullptr)
    return std::string("no playbin element (GStreamer's base plugins are missing?)");
  ObjectPtr<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(made)));

  if (sink_) {
    ErrorSlot error;
    GstElement* sink = gst_parse_bin_from_description(sink_->c_str(), TRUE, error.out());
    if (sink == nullptr || error) {
      // A description that parsed in part still hands back an element, ours to release.
      if (sink != nullptr) gst_object_unref(gst_object_ref_sink(sink));
      return "audio sink \"" + *sink_ + "\": " + error.message();
    }
    g_object_set(pipeline.get(), "audio-sink", sink, nullptr);
  }
  g_object_set(pipeline.get(), "uri", uri->c_str(), "flags",
               PLAY_FLAG_AUDIO | PLAY_FLAG_SOFT_VOLUME, nullptr);

  auto report = std::make_shared<adhan::EndReport>(std::move(ended));
  ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  SourcePtr watch(gst_bus_create_watch(bus.get()));
  g_source_set_callback(watch.get(), G_SOURCE_FUNC(on_bus_message),
                        new std::shared_ptr<adhan::EndReport>(report),
                        [](gpointer data) { delete static_cast<std::shared_ptr<adhan::EndReport>*>(data); });
  g_source_attach(watch.get(), g_main_context_default());

  // A file that cannot be opened or read fails here or later in the same way: an error on
  // the bus, which reaches `ended`.
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  return std::make_unique<GstPlayback>(std::move(pipeline), std::move(watch), std::move(report));
}

}  // namespace lumeira::platform
