#!/usr/bin/python3
"""Makes the short sounds the Windows sound tests play (tests/native/windows/sounds/): half a
second of a 660 Hz tone at 22,050 Hz, mono, as MP3 (32 kbit/s) and Ogg Vorbis. Needs Debian's
python3-gi, gir1.2-gstreamer-1.0 and GStreamer's base and good plugins (vorbisenc, lamemp3enc).
Run it with the system's Python: /usr/bin/python3 tools/windows/make-test-sounds.py"""
import pathlib
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

TONE = ("audiotestsrc num-buffers=10 samplesperbuffer=1102 freq=660 volume=0.3 "
        "! audio/x-raw,rate=22050,channels=1 ! audioconvert")
ENCODERS = {
    "tone.mp3": "lamemp3enc target=bitrate bitrate=32 cbr=true",
    "tone.ogg": "vorbisenc quality=0.1 ! oggmux",
}


def main() -> int:
    Gst.init(None)
    folder = pathlib.Path(__file__).resolve().parents[2] / "tests/native/windows/sounds"
    folder.mkdir(parents=True, exist_ok=True)
    for name, encoder in ENCODERS.items():
        target = folder / name
        pipeline = Gst.parse_launch(f"{TONE} ! {encoder} ! filesink location={target}")
        pipeline.set_state(Gst.State.PLAYING)
        message = pipeline.get_bus().timed_pop_filtered(
            10 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
        pipeline.set_state(Gst.State.NULL)
        if message is None or message.type != Gst.MessageType.EOS:
            detail = message.parse_error()[0].message if message else "no end within 10 s"
            print(f"make-test-sounds: {name}: {detail}", file=sys.stderr)
            return 1
        print(f"{target}: {target.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
