#pragma once
// The Media Foundation media engine's interfaces, as far as the adhan's player uses them.
// mingw-w64's headers have Media Foundation's platform (mfapi.h, mfidl.h) but not the media
// engine, so its interfaces are declared here: every method in its place in the table, since
// the engine is called through that table.

#include <audiosessiontypes.h>
#include <mfapi.h>
#include <mfidl.h>
#include <oleauto.h>
#include <windows.h>

namespace lumeira::platform::windows::mf {

// CLSID_MFMediaEngineClassFactory and the interfaces' identities.
inline constexpr CLSID CLSID_MEDIA_ENGINE_CLASS_FACTORY = {
    0xb44392da, 0x499b, 0x446b, {0xa4, 0xcb, 0x00, 0x5f, 0xea, 0xd0, 0xe6, 0xd5}};
inline constexpr IID IID_MEDIA_ENGINE_CLASS_FACTORY = {
    0x4d645ace, 0x26aa, 0x4688, {0x9b, 0xe1, 0xdf, 0x35, 0x16, 0x99, 0x0b, 0x93}};
inline constexpr IID IID_MEDIA_ENGINE_EX = {
    0x83015ead, 0xb1e6, 0x40d0, {0xa9, 0x8a, 0x37, 0x14, 0x5f, 0xfe, 0x1a, 0xd1}};
inline constexpr IID IID_MEDIA_ENGINE_NOTIFY = {
    0xfee7c112, 0xe776, 0x42b5, {0x9b, 0xbf, 0x00, 0x48, 0x52, 0x4e, 0x2b, 0xd5}};
/// MF_MEDIA_ENGINE_CALLBACK: the attribute carrying the engine's IMFMediaEngineNotify.
inline constexpr GUID ATTRIBUTE_CALLBACK = {
    0xc60381b8, 0x83a4, 0x41f8, {0xa3, 0xd0, 0xde, 0x05, 0x07, 0x68, 0x49, 0xa9}};
/// MF_MEDIA_ENGINE_AUDIO_CATEGORY: the audio stream's category (AUDIO_STREAM_CATEGORY).
inline constexpr GUID ATTRIBUTE_AUDIO_CATEGORY = {
    0xc8d4c51d, 0x350e, 0x41f2, {0xba, 0x46, 0xfa, 0xeb, 0xbb, 0x08, 0x57, 0xf6}};

/// MF_MEDIA_ENGINE_AUDIOONLY: no video output is set up.
inline constexpr DWORD CREATE_AUDIO_ONLY = 0x1;

// MF_MEDIA_ENGINE_EVENT values the player listens for.
inline constexpr DWORD EVENT_ERROR = 5;
inline constexpr DWORD EVENT_PLAYING = 13;
inline constexpr DWORD EVENT_ENDED = 19;

// MF_MEDIA_ENGINE_ERR values: the kind of a failure.
inline constexpr USHORT ERR_ABORTED = 1;
inline constexpr USHORT ERR_NETWORK = 2;
inline constexpr USHORT ERR_DECODE = 3;
inline constexpr USHORT ERR_SRC_NOT_SUPPORTED = 4;
inline constexpr USHORT ERR_ENCRYPTED = 5;

// COM interfaces have no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct IMediaError : IUnknown {
  virtual USHORT STDMETHODCALLTYPE GetErrorCode() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtendedErrorCode() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetErrorCode(USHORT error) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExtendedErrorCode(HRESULT error) = 0;
};

struct IMediaEngineNotify : IUnknown {
  /// For EVENT_ERROR, `param1` is the error's kind (ERR_*) and `param2` its HRESULT.
  virtual HRESULT STDMETHODCALLTYPE EventNotify(DWORD event, DWORD_PTR param1, DWORD param2) = 0;
};

/// IMFMediaEngine. Parameters the player never passes are declared by their size alone.
struct IMediaEngine : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetError(IMediaError** error) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetErrorCode(int error) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSourceElements(IUnknown* elements) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(BSTR url) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentSource(BSTR* url) = 0;
  virtual USHORT STDMETHODCALLTYPE GetNetworkState() = 0;
  virtual int STDMETHODCALLTYPE GetPreload() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreload(int preload) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBuffered(IUnknown** buffered) = 0;
  virtual HRESULT STDMETHODCALLTYPE Load() = 0;
  virtual HRESULT STDMETHODCALLTYPE CanPlayType(BSTR type, int* answer) = 0;
  virtual USHORT STDMETHODCALLTYPE GetReadyState() = 0;
  virtual BOOL STDMETHODCALLTYPE IsSeeking() = 0;
  virtual double STDMETHODCALLTYPE GetCurrentTime() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentTime(double seconds) = 0;
  virtual double STDMETHODCALLTYPE GetStartTime() = 0;
  virtual double STDMETHODCALLTYPE GetDuration() = 0;
  virtual BOOL STDMETHODCALLTYPE IsPaused() = 0;
  virtual double STDMETHODCALLTYPE GetDefaultPlaybackRate() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultPlaybackRate(double rate) = 0;
  virtual double STDMETHODCALLTYPE GetPlaybackRate() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPlaybackRate(double rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPlayed(IUnknown** played) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSeekable(IUnknown** seekable) = 0;
  virtual BOOL STDMETHODCALLTYPE IsEnded() = 0;
  virtual BOOL STDMETHODCALLTYPE GetAutoPlay() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAutoPlay(BOOL autoplay) = 0;
  virtual BOOL STDMETHODCALLTYPE GetLoop() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLoop(BOOL loop) = 0;
  virtual HRESULT STDMETHODCALLTYPE Play() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual BOOL STDMETHODCALLTYPE GetMuted() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMuted(BOOL muted) = 0;
  virtual double STDMETHODCALLTYPE GetVolume() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVolume(double volume) = 0;
  virtual BOOL STDMETHODCALLTYPE HasVideo() = 0;
  virtual BOOL STDMETHODCALLTYPE HasAudio() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNativeVideoSize(DWORD* x, DWORD* y) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVideoAspectRatio(DWORD* x, DWORD* y) = 0;
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
  virtual HRESULT STDMETHODCALLTYPE TransferVideoFrame(IUnknown* surface, const void* source,
                                                       const RECT* target,
                                                       const void* border) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnVideoStreamTick(LONGLONG* pts) = 0;
};

/// IMFMediaEngineEx, up to the one method the player uses.
struct IMediaEngineEx : IMediaEngine {
  /// Plays what `stream` holds; `url` names it (its extension helps find the format).
  virtual HRESULT STDMETHODCALLTYPE SetSourceFromByteStream(IMFByteStream* stream, BSTR url) = 0;
};

struct IMediaEngineClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(DWORD flags, IMFAttributes* attributes,
                                                   IMediaEngine** engine) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateTimeRange(IUnknown** range) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateError(IMediaError** error) = 0;
};

#pragma GCC diagnostic pop

}  // namespace lumeira::platform::windows::mf
