// A small WebSocket client (RFC 6455) over node:net, enough for the WebKit remote inspector on 127.0.0.1:
// text messages, fragmentation, ping/pong and close. Node 20 has a global WebSocket only behind a flag, and the
// GUI tests should not depend on that.
import crypto from 'node:crypto';
import net from 'node:net';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
const OP_CONTINUATION = 0x0, OP_TEXT = 0x1, OP_BINARY = 0x2, OP_CLOSE = 0x8, OP_PING = 0x9, OP_PONG = 0xa;

export class WebSocketClient {
  // onMessage(text) for every complete data message; onClose(reason) once when the connection ends.
  constructor(socket, leftover) {
    this.socket = socket;
    this.buffer = leftover;
    this.fragments = [];
    this.closed = false;
    this.onMessage = () => {};
    this.onClose = () => {};
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.#readFrames();
    });
    socket.on('close', () => this.#finish('socket closed'));
    socket.on('error', (error) => this.#finish(`socket error: ${error.message}`));
    if (leftover.length > 0) setImmediate(() => this.#readFrames());
  }

  static connect(url, { timeoutMs = 10000 } = {}) {
    const { hostname, port, pathname, search } = new URL(url);
    return new Promise((resolve, reject) => {
      const socket = net.connect({ host: hostname, port: Number(port) || 80 });
      const key = crypto.randomBytes(16).toString('base64');
      const expectedAccept = crypto.createHash('sha1').update(key + GUID).digest('base64');
      let head = Buffer.alloc(0);
      const timer = setTimeout(() => fail(new Error(`WebSocket handshake with ${url} timed out`)), timeoutMs);
      const fail = (error) => {
        clearTimeout(timer);
        socket.destroy();
        reject(error);
      };
      socket.on('error', fail);
      socket.on('connect', () => {
        socket.write(`GET ${pathname}${search} HTTP/1.1\r\nHost: ${hostname}:${port}\r\nUpgrade: websocket\r\n` +
          `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
      });
      const onData = (chunk) => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) return;
        socket.off('data', onData);
        socket.off('error', fail);
        clearTimeout(timer);
        const lines = head.subarray(0, end).toString('latin1').split('\r\n');
        const accept = lines.find((line) => /^sec-websocket-accept:/i.test(line));
        if (!/^HTTP\/1\.1 101/.test(lines[0]) || accept?.split(':')[1].trim() !== expectedAccept) {
          socket.destroy();
          reject(new Error(`WebSocket handshake with ${url} refused: ${lines[0]}`));
          return;
        }
        resolve(new WebSocketClient(socket, head.subarray(end + 4)));
      };
      socket.on('data', onData);
    });
  }

  send(text) {
    if (this.closed) throw new Error('WebSocket is closed');
    this.#writeFrame(OP_TEXT, Buffer.from(text, 'utf8'));
  }

  close() {
    if (this.closed) return;
    this.#writeFrame(OP_CLOSE, Buffer.from([0x03, 0xe8]));
    this.socket.end();
    this.#finish('closed by client');
  }

  // Client frames are always masked.
  #writeFrame(opcode, payload) {
    const length = payload.length;
    let header;
    if (length < 126) {
      header = Buffer.from([0x80 | opcode, 0x80 | length]);
    } else if (length < 65536) {
      header = Buffer.alloc(4);
      header.writeUInt16BE(length, 2);
      header[1] = 0x80 | 126;
    } else {
      header = Buffer.alloc(10);
      header.writeBigUInt64BE(BigInt(length), 2);
      header[1] = 0x80 | 127;
    }
    header[0] = 0x80 | opcode;
    const mask = crypto.randomBytes(4);
    const masked = Buffer.alloc(length);
    for (let i = 0; i < length; ++i) masked[i] = payload[i] ^ mask[i & 3];
    this.socket.write(Buffer.concat([header, mask, masked]));
  }

  #readFrames() {
    for (;;) {
      const frame = this.#takeFrame();
      if (frame === null) return;
      const { fin, opcode, payload } = frame;
      if (opcode === OP_PING) {
        this.#writeFrame(OP_PONG, payload);
      } else if (opcode === OP_CLOSE) {
        this.close();
        return;
      } else if (opcode === OP_TEXT || opcode === OP_BINARY || opcode === OP_CONTINUATION) {
        this.fragments.push(payload);
        if (fin) {
          const message = Buffer.concat(this.fragments).toString('utf8');
          this.fragments = [];
          this.onMessage(message);
        }
      }
    }
  }

  #takeFrame() {
    const b = this.buffer;
    if (b.length < 2) return null;
    const masked = (b[1] & 0x80) !== 0;
    let length = b[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (b.length < 4) return null;
      length = b.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (b.length < 10) return null;
      length = Number(b.readBigUInt64BE(2));
      offset = 10;
    }
    const maskOffset = offset;
    if (masked) offset += 4;
    if (b.length < offset + length) return null;
    const payload = Buffer.from(b.subarray(offset, offset + length));
    if (masked) for (let i = 0; i < length; ++i) payload[i] ^= b[maskOffset + (i & 3)];
    this.buffer = b.subarray(offset + length);
    return { fin: (b[0] & 0x80) !== 0, opcode: b[0] & 0x0f, payload };
  }

  #finish(reason) {
    if (this.closed && this.finished) return;
    this.closed = true;
    this.finished = true;
    this.onClose(reason);
  }
}
