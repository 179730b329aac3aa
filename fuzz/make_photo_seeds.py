#!/usr/bin/env python3
"""Writes the WebP and TIFF seeds of the fuzz corpus with Pillow (python3-pil), and the AVIF seeds with
libavif's avifenc (libavif-bin; left out when it is absent), encoders independent of the library:
make_photo_seeds.py fuzz/corpus  (writes DIR/webp, DIR/tif and DIR/avif)."""
import io, os, shutil, subprocess, sys, tempfile
from PIL import Image


def picture(width, height, mode='RGB'):
    im = Image.new('RGB', (width, height))
    im.putdata([((x * 37 + y * 11) & 255, (x * y * 5) & 255, (y * 29) & 255) for y in range(height) for x in range(width)])
    if mode == 'RGBA':
        im = im.convert('RGBA')
        im.putalpha(Image.linear_gradient('L').resize((width, height)))
    elif mode != 'RGB':
        im = im.convert(mode)
    return im


def save(path, im, **options):
    out = io.BytesIO()
    im.save(out, **options)
    with open(path, 'wb') as f:
        f.write(out.getvalue())
    return out.getvalue()


def main(root):
    webp, tif = os.path.join(root, 'webp'), os.path.join(root, 'tif')
    os.makedirs(webp, exist_ok=True)
    os.makedirs(tif, exist_ok=True)
    save(os.path.join(webp, 'lossy-17x9.webp'), picture(17, 9), format='WEBP', quality=80)
    save(os.path.join(webp, 'lossless-8x6.webp'), picture(8, 6), format='WEBP', lossless=True)
    save(os.path.join(webp, 'alpha-12x7.webp'), picture(12, 7, 'RGBA'), format='WEBP', quality=90)
    whole = save(os.path.join(webp, 'lossy-40x30.webp'), picture(40, 30), format='WEBP', quality=60)
    with open(os.path.join(webp, 'cut-40x30.webp'), 'wb') as f:
        f.write(whole[:len(whole) // 2])
    save(os.path.join(tif, 'rgb-9x5.tif'), picture(9, 5), format='TIFF')
    save(os.path.join(tif, 'lzw-11x4.tif'), picture(11, 4), format='TIFF', compression='tiff_lzw')
    save(os.path.join(tif, 'grey-6x6.tif'), picture(6, 6, 'L'), format='TIFF')
    save(os.path.join(tif, 'palette-7x3.tif'), picture(7, 3, 'P'), format='TIFF')
    save(os.path.join(tif, 'mono-13x3.tif'), picture(13, 3, '1'), format='TIFF')
    save(os.path.join(tif, 'cmyk-5x5.tif'), picture(5, 5, 'CMYK'), format='TIFF')
    save(os.path.join(tif, 'alpha-6x4.tif'), picture(6, 4, 'RGBA'), format='TIFF')
    turned = picture(10, 4)
    exif = turned.getexif()
    exif[0x0112] = 6
    save(os.path.join(tif, 'turned-6-10x4.tif'), turned, format='TIFF', exif=exif)
    whole = save(os.path.join(tif, 'deflate-20x20.tif'), picture(20, 20), format='TIFF', compression='tiff_adobe_deflate')
    with open(os.path.join(tif, 'cut-20x20.tif'), 'wb') as f:
        f.write(whole[:len(whole) // 2])

    avifenc = shutil.which('avifenc')
    if not avifenc:
        print('avifenc is absent: no AVIF seeds written')
        return
    avif = os.path.join(root, 'avif')
    os.makedirs(avif, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, im, options in [('lossy-17x9.avif', picture(17, 9), ['--min', '20', '--max', '40']),
                                  ('alpha-12x7.avif', picture(12, 7, 'RGBA'), []),
                                  ('turned-1-10x4.avif', picture(10, 4), ['--irot', '1']),
                                  ('mirrored-0-9x5.avif', picture(9, 5), ['--irot', '3', '--imir', '0']),
                                  ('yuv420-40x30.avif', picture(40, 30), ['-y', '420'])]:
            source = os.path.join(work, 'source.png')
            im.save(source)
            subprocess.run([avifenc, '-s', '10', *options, source, os.path.join(avif, name)], check=True,
                           stdout=subprocess.DEVNULL)
    with open(os.path.join(avif, 'yuv420-40x30.avif'), 'rb') as f:
        whole = f.read()
    with open(os.path.join(avif, 'cut-40x30.avif'), 'wb') as f:
        f.write(whole[:len(whole) // 2])


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus')
