#pragma once
// The descriptor of "eventuid.proto", built from the serialised file description
// compiled into the event message's code.

namespace google::protobuf {
class FileDescriptor;
}

class EventuidReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();
};
