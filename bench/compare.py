"""Runs kavrin-export and the ffmpeg command in turn on the same work, and prints how they compare.

Needs about 2 GB in the temporary folder. Exits with 1 if a target is missed.
"""

import argparse
import re
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
FFMPEG = ["ffmpeg", "-nostdin", "-v", "error", "-y"]

# What the exporter sets in every video encoder, where ffmpeg's defaults differ.
VIDEO_SETTINGS = "-qmin 3 -qblur 0.5 -bt 200k -subq 7"


@dataclass
class Job:
    title: str
    profile: str  # in profiles/
    ffmpeg: str  # the same settings, for the ffmpeg command
    threads: int
    time_target: float
    film: str | None  # the one to encode, or None for a copy of the large file


# The films, each a libx264 encoding of a moving, noisy picture, as a camera's would be.
FILMS = {"720p": "1280x720 yuv420p", "720p 4:4:4": "1280x720 yuv444p", "1080p": "1920x1080 yuv420p"}

DVD_SETTINGS = "-maxrate 10000k -bufsize 1835008 -rc_init_occupancy 1376256 -g 15 -bf 2"
JOBS = [
    Job("720p to H.264+AAC in MP4, 4 threads", "h264.xml",
        f"-c:v libx264 -b:v 2500k -g 50 -bf 2 -qmax 51 {VIDEO_SETTINGS} -c:a aac -b:a 128k -f mp4", 4, 1.05, "720p"),
    Job("1080p to 720p H.264+AAC in MP4, 4 threads", "h264-720p.xml",
        f"-s 1280x720 -c:v libx264 -b:v 2500k -g 50 -bf 2 -qmax 51 {VIDEO_SETTINGS} -c:a aac -b:a 128k -f mp4",
        4, 1.0, "1080p"),
    Job("1080p to DVD, MPEG-2+AC-3, 4 threads", "dvd.xml",
        f"-s 720x576 -c:v mpeg2video -b:v 6000k {DVD_SETTINGS} {VIDEO_SETTINGS} -c:a ac3_fixed -b:a 192k "
        "-f dvd -muxrate 10080000 -packetsize 2048", 4, 0.95, "1080p"),
    Job("720p 4:4:4 to 360p, MPEG-4+MP2 in AVI, 4 threads", "mpeg4.xml",
        f"-s 640x360 -c:v mpeg4 -b:v 1500k -g 12 -bf 0 {VIDEO_SETTINGS} -c:a mp2 -b:a 192k -f avi", 4, 0.95,
        "720p 4:4:4"),
    Job("720p 4:4:4 to 360p, MPEG-4+MP2 in AVI", "mpeg4.xml",
        f"-s 640x360 -c:v mpeg4 -b:v 1500k -g 12 -bf 0 {VIDEO_SETTINGS} -c:a mp2 -b:a 192k -f avi", 1, 1.05,
        "720p 4:4:4"),
    Job("copying to MP4", "copy-mp4.xml", "-c copy -f mp4", 1, 0.9, None),
    Job("copying to Matroska", "copy-matroska.xml", "-c copy -f matroska", 1, 0.5, None),
]
MEMORY_TARGET = 1.1  # of ffmpeg's when encoding, and of the short export's for the long one
ONE_CUE_TARGET_MIB = 200


@dataclass
class Cost:
    seconds: float
    mib: float


def run(*command):
    done = subprocess.run([str(word) for word in command], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(done.args)}\n{done.stderr}")
    return done


def measure(command, output):
    output.unlink(missing_ok=True)  # or the run would pay for freeing its forerunner
    start = time.perf_counter()
    done = run("time", "--format=%M", *command)
    return Cost(time.perf_counter() - start, int(done.stderr.split()[-1]) / 1024)


def psnr(output, source):
    graph = "[1:v][0:v]scale2ref[source][output];[output][source]psnr"
    log = run("ffmpeg", "-nostdin", "-i", output, "-i", source, "-lavfi", graph, "-an", "-f", "null", "-").stderr
    return float(re.search(r"average:(\S+)", log)[1])


def count_packets(file):
    entries = "-count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0"
    return int(run("ffprobe", "-v", "error", *entries.split(), file).stdout.strip(",\n"))


class Bench:
    def __init__(self, exporter, folder, runs, quick):
        self.exporter, self.folder, self.runs, self.quick = exporter, folder, runs, quick
        self.ours, self.theirs = folder / "kavrin.out", folder / "ffmpeg.out"
        self.missed = False
        self.films = {name: self.make_film(name, 0.4 if quick else 20) for name in FILMS}
        film = self.films["720p"]
        self.large = self.loop(film, "large.mp4", 2 if quick else -(-500_000_000 // film.stat().st_size))

    def make_film(self, name, seconds):
        film = self.folder / f"{name.replace(' ', '-').replace(':', '')}.mp4"
        size, pixels = FILMS[name].split()
        run(*FFMPEG, *f"-f lavfi -i testsrc2=s={size}:r=25:d={seconds},noise=alls=6:allf=t".split(),
            *f"-f lavfi -i sine=f=440:r=48000:d={seconds} -ac 2".split(),
            *f"-pix_fmt {pixels} -c:v libx264 -preset veryfast -b:v 8M -g 50 -c:a aac -b:a 192k".split(), film)
        return film

    def loop(self, film, name, times):
        run(*FFMPEG, "-stream_loop", times - 1, "-i", film, "-c", "copy", self.folder / name)
        return self.folder / name

    def export(self, profile, source, threads):
        command = [self.exporter, HERE / "profiles" / profile, self.ours, "--input", source, "--threads", threads]
        return measure(command, self.ours)

    def ffmpeg(self, job, source):
        # The decoders choose their own thread count on both sides; the scaler takes the encoders'.
        command = [*FFMPEG, "-filter_threads", job.threads, "-i", source, "-threads", job.threads, *job.ffmpeg.split()]
        return measure([*command, self.theirs], self.theirs)

    def verdict(self, met, target, timed=True):
        if self.quick and timed:
            return ""
        self.missed |= not met
        return f"{target}: {'met' if met else 'MISSED'}"

    def at_most(self, figure, limit):
        return self.verdict(figure <= limit, f"at most {limit}")

    @staticmethod
    def show(what, ours, theirs="", ratio="", verdict=""):
        print(f"  {what:<18}{ours:>12}{theirs:>12}{ratio:>8}   {verdict}".rstrip(), flush=True)

    def show_medians(self, what, unit, pairs, target):
        ours, theirs = (f"{statistics.median(side):.2f} {unit}" for side in zip(*pairs))
        ratio = statistics.median(one / other for one, other in pairs)
        self.show(what, ours, theirs, f"{ratio:.2f}", self.at_most(ratio, target) if target else "")

    def compare(self, job):
        source = self.films[job.film] if job.film else self.large
        print(f"\n{job.title} ({source.stat().st_size / 1e6:.0f} MB in)")
        costs = [(self.export(job.profile, source, job.threads), self.ffmpeg(job, source)) for _ in range(self.runs)]
        self.show_medians("wall time", "s", [(a.seconds, b.seconds) for a, b in costs], job.time_target)
        self.show_medians("peak memory", "MiB", [(a.mib, b.mib) for a, b in costs], job.film and MEMORY_TARGET)
        self.compare_outputs(job, source)
        if job.film:
            short = statistics.median(ours.mib for ours, _ in costs)
            long = self.export(job.profile, self.loop(source, "long.mp4", 2 if self.quick else 10), job.threads).mib
            self.show("10 times as long" if not self.quick else "twice as long", f"{long:.2f} MiB", "",
                      f"{long / short:.2f}", self.at_most(long / short, MEMORY_TARGET))

    def compare_outputs(self, job, source):
        """No time may be won by doing less."""
        outputs = self.ours, self.theirs
        ours, theirs = map(count_packets, outputs)
        self.show("pictures", ours, theirs, "", self.verdict(ours == theirs, "equal", timed=False))
        ours, theirs = (output.stat().st_size / 1e6 for output in outputs)
        self.show("output size", f"{ours:.3f} MB", f"{theirs:.3f} MB", f"{ours / theirs:.2f}",
                  self.verdict(abs(ours / theirs - 1) <= 0.03, "within 3%", timed=False))
        if job.film:
            ours, theirs = (psnr(output, source) for output in outputs)
            self.show("PSNR", f"{ours:.2f} dB", f"{theirs:.2f} dB", "",
                      self.verdict(ours >= theirs - 0.1, "within 0.1 dB", timed=False))

    def copy_with_one_cue(self):
        """A stream that falls silent must not make the exporter hold on to all the others."""
        cue, source = self.folder / "cue.srt", self.folder / "one-cue.mkv"
        cue.write_text("1\n00:00:00,100 --> 00:00:00,300\nThe only line.\n")
        run(*FFMPEG, "-i", self.large, "-i", cue, "-c", "copy", source)
        print(f"\ncopying to Matroska with a subtitle track of one cue ({source.stat().st_size / 1e6:.0f} MB in)")
        peak = self.export("one-cue.xml", source, 1).mib
        self.show("peak memory", f"{peak:.2f} MiB", "", "", self.at_most(peak, ONE_CUE_TARGET_MIB))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5, help="of each program, for each median (default: 5)")
    parser.add_argument("--quick", action="store_true", help="one run on tiny inputs; judges neither time nor memory")
    parser.add_argument("--exporter", type=Path, required=True, help="the kavrin-export to measure")
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")

    with tempfile.TemporaryDirectory(prefix="kavrin-bench-") as folder:
        bench = Bench(options.exporter.resolve(), Path(folder), 1 if options.quick else options.runs, options.quick)
        bench.show(f"median of {bench.runs}", "kavrin", "ffmpeg", "ratio")
        for job in JOBS:
            bench.compare(job)
        bench.copy_with_one_cue()
    return 1 if bench.missed else 0


if __name__ == "__main__":
    sys.exit(main())
