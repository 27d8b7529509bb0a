// The page's ZIP archives: a ZIP of stored entries, as the page offers the
// extracted files, and the names and bytes of the entries of a ZIP that
// was chosen or dropped (stored or deflated), read from the File in pieces.
'use strict';
(function () {
  // ---- a ZIP of stored entries, each with its CRC32.
  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  // entries: [{ name, data: Uint8Array }] -> Uint8Array
  function makeZip(entries) {
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    // 1980-01-01 00:00, the earliest time a ZIP can say: the same files
    // make the same archive.
    const time = 0;
    const date = (0 << 9) | (1 << 5) | 1;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const ascii = name.every((b) => b < 0x80);
      const flags = ascii ? 0 : 0x0800;
      const crc = crc32(entry.data);
      const size = entry.data.length;
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, flags, true);
      local.setUint16(8, 0, true);
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(new Uint8Array(local.buffer), name, entry.data);
      const record = new DataView(new ArrayBuffer(46));
      record.setUint32(0, 0x02014b50, true);
      record.setUint16(4, 20, true);
      record.setUint16(6, 20, true);
      record.setUint16(8, flags, true);
      record.setUint16(10, 0, true);
      record.setUint16(12, time, true);
      record.setUint16(14, date, true);
      record.setUint32(16, crc, true);
      record.setUint32(20, size, true);
      record.setUint32(24, size, true);
      record.setUint16(28, name.length, true);
      record.setUint32(42, offset, true);
      central.push(new Uint8Array(record.buffer), name);
      offset += 30 + name.length + size;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    const all = parts.concat(central, [new Uint8Array(end.buffer)]);
    const zip = new Uint8Array(offset + centralSize + 22);
    let at = 0;
    for (const part of all) { zip.set(part, at); at += part.length; }
    return zip;
  }

  // ---- ZIP archives: the names they hold, and an entry's bytes.
  const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
  const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
  const ZIP_LIMIT = 64 * 1024 * 1024;

  // [{ name, method, crc, compressed, size, offset }], or null if FILE is no ZIP.
  async function zipEntries(file) {
    if (file.size < 22 || file.size > ZIP_LIMIT) return null;
    const tailStart = Math.max(0, file.size - 65557);
    const tail = new Uint8Array(await file.slice(tailStart).arrayBuffer());
    let end = -1;
    for (let at = tail.length - 22; at >= 0; at--) {
      if (u32(tail, at) === 0x06054b50) { end = at; break; }
    }
    if (end < 0) return null;
    const count = u16(tail, end + 10);
    const size = u32(tail, end + 12);
    const offset = u32(tail, end + 16);
    if (offset + size > file.size) return null;
    const directory = new Uint8Array(await file.slice(offset, offset + size).arrayBuffer());
    const names = new TextDecoder();
    const entries = [];
    let at = 0;
    for (let n = 0; n < count; n++) {
      if (at + 46 > directory.length || u32(directory, at) !== 0x02014b50) return null;
      const nameLength = u16(directory, at + 28);
      const extra = u16(directory, at + 30);
      const comment = u16(directory, at + 32);
      entries.push({
        name: names.decode(directory.subarray(at + 46, at + 46 + nameLength)),
        method: u16(directory, at + 10),
        crc: u32(directory, at + 16),
        compressed: u32(directory, at + 20),
        size: u32(directory, at + 24),
        offset: u32(directory, at + 42),
      });
      at += 46 + nameLength + extra + comment;
    }
    return entries;
  }

  async function zipEntryBytes(file, entry) {
    const local = new Uint8Array(await file.slice(entry.offset, entry.offset + 30).arrayBuffer());
    if (local.length < 30 || u32(local, 0) !== 0x04034b50) throw new Error('damaged');
    const start = entry.offset + 30 + u16(local, 26) + u16(local, 28);
    const data = file.slice(start, start + entry.compressed);
    if (entry.method === 0) return new Uint8Array(await data.arrayBuffer());
    if (entry.method !== 8) throw new Error('packed in a way the page does not read');
    const stream = data.stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  window.ZelvorinZip = { makeZip, zipEntries, zipEntryBytes, crc32 };
})();
