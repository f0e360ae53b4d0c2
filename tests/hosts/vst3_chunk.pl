#!/usr/bin/env perl
# The VST3 plug-in's state in an Ardour session file: Ardour keeps it in the processor's <chunk>
# (base64), a container of the component's state ("Comp") and the controller's ("Cont").
#   vst3_chunk.pl get SESSION_FILE CLASS_ID      prints the component's state, base64
#   vst3_chunk.pl set SESSION_FILE CLASS_ID B64  replaces it, keeping the controller's
# The container: "VST3", version (int32), the class ID as 32 hexadecimal characters, the offset
# of the list (int64); the states; "List", their count (int32), then per state its four-letter
# ID, offset and size (int64 each). Little-endian.
use strict;
use warnings;
use MIME::Base64;

my ($mode, $file, $uid, $new) = @ARGV;
die "usage: vst3_chunk.pl get|set SESSION_FILE CLASS_ID [B64]\n"
  unless $mode && $file && $uid && ($mode eq 'get' || ($mode eq 'set' && defined $new));
open(my $in, '<', $file) or die "cannot read $file: $!\n";
my $xml = do { local $/; <$in> };
close($in);

# The <chunk> inside the <vst3> element of the processor of that class.
my $re = qr{(<Processor [^>]*unique-id="\Q$uid\E"[^>]*>.*?<vst3 [^>]*>.*?<chunk>)([^<]*)(</chunk>)}s;
$xml =~ $re or die "no VST3 state of $uid in $file\n";
my ($before, $encoded, $after) = ($1, $2, $3);
my $bytes = decode_base64($encoded);
die "the state of $uid is not a VST3 state container\n"
  unless length($bytes) >= 48 && substr($bytes, 0, 4) eq 'VST3';
my $list = unpack('q<', substr($bytes, 40, 8));
die "the state's list is out of place\n"
  unless $list + 8 <= length($bytes) && substr($bytes, $list, 4) eq 'List';
my $count = unpack('l<', substr($bytes, $list + 4, 4));
my %states;
my @order;
for my $i (0 .. $count - 1) {
  my ($id, $offset, $size) = unpack('a4 q< q<', substr($bytes, $list + 8 + 20 * $i, 20));
  $states{$id} = substr($bytes, $offset, $size);
  push @order, $id;
}
die "the state of $uid holds no component state\n" unless exists $states{Comp};

if ($mode eq 'get') {
  print encode_base64($states{Comp}, ''), "\n";
  exit 0;
}
$states{Comp} = decode_base64($new);
my $body = '';
my $table = '';
for my $id (@order) {
  $table .= pack('a4 q< q<', $id, 48 + length($body), length($states{$id}));
  $body .= $states{$id};
}
my $rebuilt = substr($bytes, 0, 40) . pack('q<', 48 + length($body)) . $body .
  'List' . pack('l<', scalar @order) . $table;
$xml =~ s/$re/$before . encode_base64($rebuilt, '') . $after/e;
open(my $out, '>', $file) or die "cannot write $file: $!\n";
print $out $xml;
close($out);
