"""Decodes one setMediaSource call with Apache Thrift's binary protocol (strict read) and prints what it holds:
the message head, then each field of the argument struct (field 1 as hex, since its bytes are not UTF-8), then
how many bytes were left over. Usage: /usr/bin/python3 decode_set_media_source.py FILE"""
import sys

from thrift.protocol import TBinaryProtocol
from thrift.Thrift import TType
from thrift.transport import TTransport

data = open(sys.argv[1], "rb").read()
transport = TTransport.TMemoryBuffer(data)
protocol = TBinaryProtocol.TBinaryProtocol(transport, strictRead=True, strictWrite=True)
name, kind, seqid = protocol.readMessageBegin()
print("name=%s type=%d seqid=%d" % (name, kind, seqid))
protocol.readStructBegin()
while True:
    _, ftype, fid = protocol.readFieldBegin()
    if ftype == TType.STOP:
        break
    if ftype == TType.STRING:
        raw = protocol.readBinary()
        print("%d string %s" % (fid, raw.hex() if fid == 1 else raw.decode("ascii")))
    elif ftype == TType.BOOL:
        print("%d bool %s" % (fid, protocol.readBool()))
    else:
        print("%d unexpected type %d" % (fid, ftype))
        protocol.skip(ftype)
    protocol.readFieldEnd()
protocol.readStructEnd()
protocol.readMessageEnd()
print("end rest=%d" % (len(data) - transport._buffer.tell()))
