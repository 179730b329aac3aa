#!/usr/bin/env python3
"""Quality of libtylo's quantiser on real photographs, beside ImageMagick and pngquant.

usage: quantiser_quality.py [--tylo-only] TYLO_DUMP PHOTO...

Each photo is written as an RGB PNG, loaded through tylo-dump (so through LOADIMAGE and its
quantiser), and quantised to 236 colours by `convert -colors 236` and `pngquant 236` when they are
installed (run as programs only, never linked). Prints, per photo and tool, the mean absolute error
per sample (0 to 255) and the PSNR in dB against the photo, over the rows and columns tylo keeps;
then for each tool the mean error and the PSNR of the mean squared error over all photos.
Needs python3-pil and python3-numpy.
"""
import os, shutil, subprocess, sys, tempfile
import numpy as np
from PIL import Image


def psnr(mse):
    return float('inf') if mse == 0 else 10 * np.log10(255.0 * 255.0 / mse)


def errors(reference, candidate):
    diff = reference.astype(np.int32) - candidate.astype(np.int32)
    return float(np.mean(np.abs(diff))), float(np.mean(diff * diff))


def main(argv):
    tyloOnly = '--tylo-only' in argv
    argv = [a for a in argv if a != '--tylo-only']
    if len(argv) < 3:
        print(__doc__)
        return 64
    dump, photos = argv[1], argv[2:]
    tools = [('tylo', None)]
    if shutil.which('convert') and not tyloOnly:
        tools.append(('ImageMagick', ['convert', '{src}', '-colors', '236', '{out}']))
    if shutil.which('pngquant') and not tyloOnly:
        tools.append(('pngquant', ['pngquant', '--force', '--output', '{out}', '236', '{src}']))
    work = tempfile.mkdtemp(prefix='quant-')
    totals = {name: [0.0, 0.0, 0] for name, _ in tools}
    print('%-28s %-12s %10s %9s' % ('photo', 'tool', 'error', 'PSNR dB'))
    try:
        for photo in photos:
            name = os.path.splitext(os.path.basename(photo))[0]
            if name in ('2560x1600', '5120x2880', '1920x1080'):
                name = os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(photo))))
            src = os.path.join(work, name + '.png')
            original = Image.open(photo).convert('RGB')
            original.save(src)
            rgb = np.asarray(original)
            for tool, command in tools:
                out = os.path.join(work, name + '-' + tool + ('.bmp' if command is None else '.png'))
                if command is None:
                    subprocess.run([dump, src, out], check=True, stdout=subprocess.DEVNULL)
                else:
                    subprocess.run([a.format(src=src, out=out) for a in command], check=True)
                got = np.asarray(Image.open(out).convert('RGB'))
                h, w = min(got.shape[0], rgb.shape[0]), min(got.shape[1], rgb.shape[1])
                error, mse = errors(rgb[:h, :w], got[:h, :w])
                totals[tool][0] += error
                totals[tool][1] += mse
                totals[tool][2] += 1
                print('%-28s %-12s %10.3f %9.2f' % (name, tool, error, psnr(mse)))
        for tool, (error, mse, n) in totals.items():
            print('%-28s %-12s %10.3f %9.2f' % ('mean of %d' % n, tool, error / n, psnr(mse / n)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
