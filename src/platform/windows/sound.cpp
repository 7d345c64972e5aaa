#include "platform/windows/sound.hpp"

#include <objbase.h>
#include <windows.h>

#include <mutex>
#include <optional>
#include <utility>

#include "adhan/own_file.hpp"
#include "platform/windows/com.hpp"
#include "platform/windows/media_engine.hpp"
#include "platform/windows/text.hpp"

namespace lumeira::platform::windows {
namespace {

// Media Foundation is started once, with the process's multithreaded apartment held for good,
// so that any thread may make an engine; why it cannot be, when it cannot.
const std::optional<std::string>& media_foundation_failure() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    HRESULT result = CoIncrementMTAUsage(&cookie);
    if (FAILED(result)) {
      failure = "COM cannot be used: " + error_text(static_cast<unsigned long>(result), true);
      return;
    }
    result = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    if (FAILED(result)) {
      failure = "Media Foundation cannot start: " +
                error_text(static_cast<unsigned long>(result), true);
    }
  });
  return failure;
}

// A message from `from` (the system's table when null) for an HRESULT, without its line break.
std::string message_from(HMODULE from, HRESULT code) {
  const DWORD source = from ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source, from,
                     static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message);
}

// The system's message for an HRESULT; Media Foundation's own codes have theirs in
// mferror.dll. Empty when neither knows it.
std::string system_message(HRESULT code) {
  std::string message = message_from(nullptr, code);
  if (message.empty()) {
    static const HMODULE media_errors =
        LoadLibraryExW(L"mferror.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (media_errors != nullptr) message = message_from(media_errors, code);
  }
  return message;
}

class EngineNotify final : public ComObject<mf::IMediaEngineNotify> {
 public:
  explicit EngineNotify(std::shared_ptr<adhan::EndReport> report)
      : ComObject(mf::IID_MEDIA_ENGINE_NOTIFY), report_(std::move(report)) {}

  HRESULT STDMETHODCALLTYPE EventNotify(DWORD event, DWORD_PTR param1, DWORD param2) override {
    if (event == mf::EVENT_ENDED) {
      report_->end(std::nullopt);
    } else if (event == mf::EVENT_ERROR) {
      report_->end(sound_failure(static_cast<unsigned short>(param1),
                                 static_cast<long>(static_cast<HRESULT>(param2))));
    }
    return S_OK;
  }

 private:
  std::shared_ptr<adhan::EndReport> report_;
};

class EnginePlayback final : public adhan::Playback {
 public:
  EnginePlayback(Com<mf::IMediaEngine> engine, std::shared_ptr<adhan::EndReport> report)
      : engine_(std::move(engine)), report_(std::move(report)) {}

  ~EnginePlayback() override {
    report_->withdraw();
    // Failures of either are of no consequence: the engine is let go either way.
    engine_->Pause();
    engine_->Shutdown();
  }

  EnginePlayback(const EnginePlayback&) = delete;
  EnginePlayback& operator=(const EnginePlayback&) = delete;

 private:
  Com<mf::IMediaEngine> engine_;
  std::shared_ptr<adhan::EndReport> report_;
};

std::string failed(std::string_view what, HRESULT result) {
  return std::string(what) + ": " + error_text(static_cast<unsigned long>(result), true);
}

}  // namespace

std::string failure_kind(unsigned short error) {
  switch (error) {
    case mf::ERR_ABORTED:
      return "Aborted";
    case mf::ERR_NETWORK:
      return "NetworkError";
    case mf::ERR_DECODE:
      return "DecodingError";
    case mf::ERR_SRC_NOT_SUPPORTED:
      return "SourceNotSupported";
    default:
      return "Unknown";
  }
}

adhan::SoundFailure sound_failure(unsigned short error, long hresult) {
  std::string message = system_message(static_cast<HRESULT>(hresult));
  if (message.empty()) {
    switch (error) {
      case mf::ERR_ABORTED:
        message = "The playback was aborted.";
        break;
      case mf::ERR_NETWORK:
        message = "The file could not be read.";
        break;
      case mf::ERR_DECODE:
        message = "The sound could not be decoded.";
        break;
      case mf::ERR_SRC_NOT_SUPPORTED:
        message = "The file is missing or its format is not supported.";
        break;
      case mf::ERR_ENCRYPTED:
        message = "The sound is encrypted.";
        break;
      default:
        message = "The media engine failed.";
        break;
    }
  }
  return adhan::SoundFailure{failure_kind(error), std::move(message),
                             static_cast<std::int64_t>(static_cast<std::int32_t>(hresult))};
}

std::variant<std::unique_ptr<adhan::Playback>, std::string> MediaEngineSound::play(
    const std::filesystem::path& file, Ended ended) {
  if (!file.is_absolute()) return "not an absolute path: " + narrow(file.wstring());
  if (const auto& failure = media_foundation_failure()) return *failure;

  Com<mf::IMediaEngineClassFactory> factory;
  HRESULT result =
      CoCreateInstance(mf::CLSID_MEDIA_ENGINE_CLASS_FACTORY, nullptr, CLSCTX_INPROC_SERVER,
                       mf::IID_MEDIA_ENGINE_CLASS_FACTORY, reinterpret_cast<void**>(factory.put()));
  if (FAILED(result)) return failed("no media engine", result);

  auto report = std::make_shared<adhan::EndReport>(std::move(ended));
  Com<mf::IMediaEngineNotify> notify(new EngineNotify(report));
  Com<IMFAttributes> attributes;
  result = MFCreateAttributes(attributes.put(), 2);
  if (SUCCEEDED(result)) result = attributes->SetUnknown(mf::ATTRIBUTE_CALLBACK, notify.get());
  if (SUCCEEDED(result)) {
    result = attributes->SetUINT32(mf::ATTRIBUTE_AUDIO_CATEGORY, AudioCategory_Media);
  }
  if (FAILED(result)) return failed("the media engine's attributes cannot be set", result);

  Com<mf::IMediaEngine> engine;
  result = factory->CreateInstance(mf::CREATE_AUDIO_ONLY, attributes.get(), engine.put());
  if (FAILED(result)) return failed("the media engine cannot be made", result);
  // From here on the engine goes with the playback, shut down, whatever happens.
  auto playback = std::make_unique<EnginePlayback>(engine, report);

  const std::wstring address = widen(adhan::windows_file_address(narrow(file.wstring())));
  BSTR url = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
  if (url == nullptr) return std::string("out of memory for the file's address");
  // The engine reads the file through a stream of ours, named by its address: not every
  // media stack reads a file:/// address with escapes itself (Wine's takes the "/" before the
  // drive letter and "%20" literally). A file that cannot be opened is handed over by its
  // address alone, and the engine reports the failure as it does for any unplayable file.
  Com<IMFByteStream> stream;
  const HRESULT opened = MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST,
                                      MF_FILEFLAGS_NONE, file.c_str(), stream.put());
  const auto extended = engine.query<mf::IMediaEngineEx>(mf::IID_MEDIA_ENGINE_EX);
  if (SUCCEEDED(opened) && extended) {
    result = extended->SetSourceFromByteStream(stream.get(), url);
  } else {
    result = engine->SetSource(url);
  }
  SysFreeString(url);
  if (FAILED(result)) return failed("the media engine refuses the file", result);
  result = engine->Play();
  if (FAILED(result)) return failed("the media engine cannot play", result);
  return std::unique_ptr<adhan::Playback>(std::move(playback));
}

}  // namespace lumeira::platform::windows
