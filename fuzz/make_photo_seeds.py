#!/usr/bin/env python3
"""Writes the WebP and TIFF seeds of the fuzz corpus with Pillow (python3-pil), the AVIF seeds with
libavif's avifenc (libavif-bin) and the HEIC seeds with libheif's heif-enc (libheif-examples) and
the test helper heif-encode (the container's rotation and mirroring, an EXIF orientation; its path in
$HEIF_ENCODE, default build/tests/heif-encode); each encoder's seeds are left out when it is absent.
Encoders independent of the library: make_photo_seeds.py fuzz/corpus  (writes DIR/webp, DIR/tif,
DIR/avif and DIR/heic)."""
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

    heic_seeds(os.path.join(root, 'heic'))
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


def heic_seeds(heic):
    heif_enc = shutil.which('heif-enc')
    if not heif_enc:
        print('heif-enc is absent: no HEIC seeds written')
        return
    os.makedirs(heic, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        def source(im, name):
            path = os.path.join(work, name)
            im.save(path)
            return path
        for name, im, options in [('lossy-17x9.heic', picture(17, 9), ['-q', '40']),
                                  ('alpha-12x7.heic', picture(12, 7, 'RGBA'), ['-q', '60']),
                                  ('grey-8x6.heic', picture(8, 6, 'L'), ['-q', '60']),
                                  ('yuv444-9x5.heic', picture(9, 5), ['-q', '60', '-p', 'chroma=444']),
                                  ('yuv420-40x30.heic', picture(40, 30), ['-q', '30'])]:
            subprocess.run([heif_enc, *options, source(im, 'source.png'), '-o', os.path.join(heic, name)],
                           check=True, stdout=subprocess.DEVNULL)
        # Ten bits a sample, from a 16-bit grey picture.
        deep = Image.new('I;16', (6, 4))
        deep.putdata([(x * 9000 + y * 3000) & 0xFFFF for y in range(4) for x in range(6)])
        subprocess.run([heif_enc, '-q', '60', '-b', '10', source(deep, 'deep.png'), '-o', os.path.join(heic, 'deep-10-6x4.heic')],
                       check=True, stdout=subprocess.DEVNULL)
        helper = os.environ.get('HEIF_ENCODE', 'build/tests/heif-encode')
        if os.access(helper, os.X_OK):
            for name, size, orientation, exif in [('turned-6-10x4.heic', (10, 4), 6, 0),
                                                  ('mirrored-4-9x5.heic', (9, 5), 4, 0),
                                                  ('exif-6-only-8x6.heic', (8, 6), 1, 6)]:
                ppm = source(picture(*size), 'source.ppm')
                subprocess.run([helper, ppm, os.path.join(heic, name), str(orientation), '60', '420', str(exif)],
                               check=True, stdout=subprocess.DEVNULL)
        else:
            print('no heif-encode helper: no turned HEIC seeds written')
    with open(os.path.join(heic, 'yuv420-40x30.heic'), 'rb') as f:
        whole = f.read()
    with open(os.path.join(heic, 'cut-40x30.heic'), 'wb') as f:
        f.write(whole[:len(whole) // 2])


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus')
