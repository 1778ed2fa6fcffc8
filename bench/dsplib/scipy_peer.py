"""The library's filters and resampler against scipy, side by side in one process.

Usage: /usr/bin/python3 bench/dsplib/scipy_peer.py BUILD/dsplib/libqvdsp1.so [--repeats N]
Times are per call in microseconds (min/median/max); the ratio is ours / scipy (medians).
"""
import argparse
import ctypes
import time

import numpy as np
from scipy import signal

c_int = ctypes.c_int32
c_double = ctypes.c_double
p_double = ctypes.POINTER(c_double)


def ptr(a):
    return a.ctypes.data_as(p_double)


def spread(work, repeats, calls):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(calls):
            work()
        times.append((time.perf_counter() - start) / calls)
    times.sort()
    return times[0], times[len(times) // 2], times[-1]


def compare(name, ours, theirs, repeats):
    ours()
    theirs()
    start = time.perf_counter()
    theirs()
    calls = max(1, int(0.02 / max(time.perf_counter() - start, 1e-9)))
    o_times, t_times = [], []
    for _ in range(repeats):
        o_times.append(spread(ours, 1, calls)[0])
        t_times.append(spread(theirs, 1, calls)[0])
    o = sorted(o_times)
    t = sorted(t_times)
    med = len(o) // 2
    print(f"{name:34} {o[0]*1e6:8.0f}/{o[med]*1e6:8.0f}/{o[-1]*1e6:8.0f} "
          f"{t[0]*1e6:8.0f}/{t[med]*1e6:8.0f}/{t[-1]*1e6:8.0f} {o[med]/t[med]:6.2f} {o[0]/t[0]:6.2f}",
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("--repeats", type=int, default=15)
    args = parser.parse_args()
    lib = ctypes.CDLL(args.library)
    lib.Filt_IIRResponse.argtypes = [p_double, p_double, c_int, p_double, c_int]
    lib.Filt_IIRResponse.restype = None
    lib.FIRResponse.argtypes = [p_double, c_int, p_double, p_double, c_int, p_double, c_int]
    lib.FIRResponse.restype = None
    lib.SR_Convert_Setup.argtypes = [c_int, c_int, c_int]
    lib.SR_Convert_Setup.restype = c_int
    lib.SR_Convert_Perform.argtypes = [c_double, c_int, p_double, c_double,
                                       ctypes.POINTER(c_int), p_double]
    lib.SR_Convert_Perform.restype = c_int

    rng = np.random.default_rng(1)
    x = rng.standard_normal(1 << 20)
    out = np.empty_like(x)
    print(f"{'case':34} {'ours us min/med/max':>26} {'scipy us min/med/max':>26} {'ratio':>6} {'best':>6}")

    for order in (2, 6, 12, 24):
        sos = signal.butter(order, 0.2, output="sos")
        sections = np.zeros((len(sos) + 1, 8))
        for i, (b0, b1, b2, _, a1, a2) in enumerate(sos, start=1):
            sections[i, :5] = [a1, a2, b0, b1, b2]
        compare(f"IIR {len(sos)} sections vs sosfilt",
                lambda: lib.Filt_IIRResponse(ptr(x), ptr(out), len(x) - 1, ptr(sections), len(sos)),
                lambda: signal.sosfilt(sos, x), args.repeats)

    y = x[: 1 << 18]
    y_out = np.empty_like(y)
    for taps in (16, 127):
        b = signal.firwin(taps, 0.25)
        delay = np.zeros(taps)
        compare(f"FIR {taps} taps vs lfilter",
                lambda: lib.FIRResponse(ptr(y), len(y), ptr(b), ptr(delay), taps, ptr(y_out),
                                        len(y)),
                lambda: signal.lfilter(b, 1.0, y), args.repeats)

    z = x[: 1 << 15]
    count = c_int()
    for up, down, fin, fout in ((6, 1, 8000.0, 48000.0), (1, 6, 48000.0, 8000.0),
                                (160, 147, 44100.0, 48000.0)):
        lib.SR_Convert_Setup(32, 24, 0)
        z_out = np.empty(int(len(z) / fin * fout) + 1)
        compare(f"resample {int(fin)}->{int(fout)} vs resample_poly",
                lambda: lib.SR_Convert_Perform(fin, len(z), ptr(z), fout, ctypes.byref(count),
                                               ptr(z_out)),
                lambda: signal.resample_poly(z, up, down), args.repeats)


if __name__ == "__main__":
    main()
