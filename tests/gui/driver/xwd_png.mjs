// Turns an X window dump (the output of `xwd`, ZPixmap on a TrueColor visual as Xvfb gives) into a PNG file, so
// screenshots need no image tool beyond x11-apps.
import zlib from 'node:zlib';

const XWD_HEADER_FIELDS = [
  'headerSize', 'fileVersion', 'pixmapFormat', 'pixmapDepth', 'width', 'height', 'xOffset', 'byteOrder',
  'bitmapUnit', 'bitmapBitOrder', 'bitmapPad', 'bitsPerPixel', 'bytesPerLine', 'visualClass', 'redMask',
  'greenMask', 'blueMask', 'bitsPerRgb', 'colormapEntries', 'ncolors',
];
const ZPIXMAP = 2;
const XWD_COLOR_SIZE = 12;

function readHeader(xwd) {
  const header = {};
  XWD_HEADER_FIELDS.forEach((name, i) => { header[name] = xwd.readUInt32BE(i * 4); });
  return header;
}

function maskShift(mask) {
  let shift = 0;
  while (mask !== 0 && (mask & 1) === 0) { mask >>>= 1; ++shift; }
  return { shift, max: mask };
}

// Returns RGB rows, each prefixed with PNG filter type 0.
function rgbRows(xwd, h) {
  if (h.fileVersion !== 7 || h.pixmapFormat !== ZPIXMAP || (h.bitsPerPixel !== 32 && h.bitsPerPixel !== 24)) {
    throw new Error(`unsupported xwd image (version ${h.fileVersion}, format ${h.pixmapFormat}, ` +
      `${h.bitsPerPixel} bits per pixel)`);
  }
  const channels = [h.redMask, h.greenMask, h.blueMask].map(maskShift);
  const bytesPerPixel = h.bitsPerPixel / 8;
  const dataStart = h.headerSize + h.ncolors * XWD_COLOR_SIZE;
  const rows = Buffer.alloc(h.height * (1 + h.width * 3));
  let out = 0;
  for (let y = 0; y < h.height; ++y) {
    rows[out++] = 0;
    const line = dataStart + y * h.bytesPerLine;
    for (let x = 0; x < h.width; ++x) {
      const at = line + x * bytesPerPixel;
      let pixel = 0;
      for (let i = 0; i < bytesPerPixel; ++i) {
        const byte = xwd[at + (h.byteOrder === 0 ? i : bytesPerPixel - 1 - i)];
        pixel += byte * 2 ** (8 * i);
      }
      for (const { shift, max } of channels) rows[out++] = Math.round((((pixel >>> shift) & max) * 255) / max);
    }
  }
  return rows;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// Returns { png, width, height }.
export function xwdToPng(xwd) {
  const h = readHeader(xwd);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(h.width, 0);
  ihdr.writeUInt32BE(h.height, 4);
  ihdr[8] = 8; // bits per channel
  ihdr[9] = 2; // RGB
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(rgbRows(xwd, h))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return { png, width: h.width, height: h.height };
}
