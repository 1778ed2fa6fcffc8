"""libqvdsp1 loaded by name through ctypes and checked against numpy and scipy."""
import ctypes
import pathlib
import re
import unittest

import numpy as np
from scipy import signal

lib = ctypes.CDLL("libqvdsp1.so")

c_int = ctypes.c_int32
c_double = ctypes.c_double
p_double = ctypes.POINTER(c_double)

lib.FFT_Mag.argtypes = [c_int, p_double]
lib.FFT_Mag.restype = c_int
lib.FFT_Real.argtypes = [c_int, c_int, p_double, c_int, c_int, c_int, c_int, p_double, c_int,
                         c_int, c_int]
lib.FFT_Real.restype = c_int
lib.Filt_IIRResponse.argtypes = [p_double, p_double, c_int, p_double, c_int]
lib.Filt_IIRResponse.restype = None
lib.FIRResponse.argtypes = [p_double, c_int, p_double, p_double, c_int, p_double, c_int]
lib.FIRResponse.restype = None
lib.cIeeeToC31.argtypes = [ctypes.c_float]
lib.cIeeeToC31.restype = c_int
lib.cC31ToIeee.argtypes = [c_int]
lib.cC31ToIeee.restype = ctypes.c_float

MAGNITUDE, COMPLEX = 1, 3
# Cosine-sum coefficients of window types 1 ... 6.
WINDOW_TERMS = {
    1: [0.42, -0.5, 0.08],
    2: [0.5, -0.5],
    3: [0.54, -0.46],
    4: [0.3635819, -0.4891775, 0.1365995, 0.0106411],
    5: [1.0],
    6: [0.2810639, -0.5208972, 0.1980399],
}


def ptr(a):
    return a.ctypes.data_as(p_double)


def window(kind, n, length):
    x = np.arange(n) / (length - 1)
    w = sum(a * np.cos(2 * np.pi * k * x) for k, a in enumerate(WINDOW_TERMS[kind]))
    w[np.arange(n) >= length] = 0
    return w


HEADER = pathlib.Path(__file__).resolve().parents[2] / "dsplib" / "qvdsp1.h"


class Exports(unittest.TestCase):
    def test_every_declared_routine_is_bound_by_its_plain_name(self):
        names = re.findall(r"QVDSP_CALL\s+(\w+)\s*\(", HEADER.read_text())
        self.assertGreaterEqual(len(names), 40)
        for name in names:
            with self.subTest(name=name):
                self.assertIsNotNone(getattr(lib, name))


class Spectra(unittest.TestCase):
    def test_fft_mag_matches_numpy(self):
        rng = np.random.default_rng(1)
        for m in (2, 5, 10, 16):
            x = rng.standard_normal(1 << m)
            data = x.copy()
            self.assertEqual(lib.FFT_Mag(m, ptr(data)), 1)
            np.testing.assert_allclose(data, np.abs(np.fft.fft(x)) / len(x), atol=1e-9)

    def test_fft_real_matches_numpy(self):
        rng = np.random.default_rng(2)
        for m in (4, 9, 12):
            n = 1 << m
            x = rng.standard_normal(3 * n)
            for kind in WINDOW_TERMS:
                for output_kind in (MAGNITUDE, COMPLEX):
                    out = np.zeros(3 * n)
                    self.assertEqual(lib.FFT_Real(m, 3, ptr(x), 0, n, kind, n, ptr(out), 0, n,
                                                  output_kind), -1)
                    for b in range(3):
                        ref = np.fft.rfft(x[b * n:(b + 1) * n] * window(kind, n, n))[:n // 2] / n
                        got = out[b * n:(b + 1) * n]
                        if output_kind == MAGNITUDE:
                            expected = np.abs(ref)
                            if b < 2:  # bin 0 of a pair keeps its sign
                                expected[0] = ref[0].real
                            np.testing.assert_allclose(got[:n // 2], expected, atol=1e-7,
                                                       err_msg=f"m {m} window {kind} block {b}")
                        else:
                            np.testing.assert_allclose(got[:n // 2] + 1j * got[n // 2:], ref,
                                                       atol=1e-7,
                                                       err_msg=f"m {m} window {kind} block {b}")


class Filters(unittest.TestCase):
    def test_iir_cascade_matches_sosfilt(self):
        sos = signal.butter(6, 0.2, output="sos")
        sections = np.full((len(sos) + 1, 8), np.nan)
        for i, (b0, b1, b2, a0, a1, a2) in enumerate(sos, start=1):
            self.assertEqual(a0, 1.0)
            sections[i] = [a1, a2, b0, b1, b2, 0, 0, 0]
        x = np.random.default_rng(3).standard_normal(2000)
        out = np.zeros_like(x)
        lib.Filt_IIRResponse(ptr(x), ptr(out), len(x) - 1, ptr(sections), len(sos))
        np.testing.assert_allclose(out, signal.sosfilt(sos, x), atol=1e-9)
        self.assertTrue(np.isnan(sections[0]).all())

    def test_fir_matches_convolution(self):
        rng = np.random.default_rng(4)
        taps = rng.standard_normal(16)
        x = rng.standard_normal(160)
        delay = np.zeros(16)
        out = np.zeros_like(x)
        lib.FIRResponse(ptr(x), len(x), ptr(taps), ptr(delay), len(taps), ptr(out), len(out))
        np.testing.assert_allclose(out, np.convolve(x, taps)[:len(x)], atol=1e-12)


class C31(unittest.TestCase):
    def test_normal_singles_round_trip_exactly(self):
        rng = np.random.default_rng(5)
        bits = (rng.integers(0, 2, 20000, dtype=np.uint32) << 31) \
            | (rng.integers(1, 255, 20000, dtype=np.uint32) << 23) \
            | rng.integers(0, 1 << 23, 20000, dtype=np.uint32)
        values = bits.view(np.float32)
        words = np.array([lib.cIeeeToC31(float(v)) for v in values], dtype=np.int32)
        u = words.view(np.uint32)
        exponent = (u >> 24).astype(np.uint8).view(np.int8).astype(np.int64)
        fraction = (u & 0x7FFFFF) / 2.0**23
        mantissa = np.where(u & 0x800000, -2.0 + fraction, 1.0 + fraction)
        np.testing.assert_array_equal(np.ldexp(mantissa, exponent), values.astype(np.float64))
        back = np.array([lib.cC31ToIeee(int(w)) for w in words], dtype=np.float32)
        np.testing.assert_array_equal(back.view(np.uint32), bits)


if __name__ == "__main__":
    unittest.main()
