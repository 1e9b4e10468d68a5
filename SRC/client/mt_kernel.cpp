/*
 * Turns client requests into XML elements and sends them to a kernel over a connection that
 * several clients can share. A send operation calls xbegin, adds its parts with the xput family
 * and finishes with xend. They all work on one state field, in which the first failure sticks, so
 * later parts are skipped and the operation returns false. In the socket client the text gathers
 * in a buffer that goes out only once the element is complete. A newclient message takes its own
 * path: the client is queued at the connection until a reply brings its id, which later messages
 * carry as cl.
 */
#include "client/mt_kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/mt_udsprocess.h"
#include "mcode/mt_xmsgcodec.h"

// ---------------------------------------------------------------------------
// MTkernel
// ---------------------------------------------------------------------------
MTkernel::MTkernel(MTclientMessageHandler* h) : handler(h)
{
    // This runs while the derived parts are not yet constructed, so a set_kernel override may
    // store the pointer but must not send through it.
    if (handler)
        handler->set_kernel(this);
}

MTkernel::~MTkernel()
{
    quit_mssg_handler();
}

void MTkernel::quit_mssg_handler()
{
    // A handler that meanwhile belongs to another client is left alone. The check also makes a
    // second call harmless, which happens when ~MTudsKernel detaches first and ~MTkernel follows.
    // The handler must still exist at both times.
    if (handler && handler->kernel() == this)
        handler->set_kernel(nullptr);
}

// ---------------------------------------------------------------------------
// MTxmsgKernel: the writers
// ---------------------------------------------------------------------------
void MTxmsgKernel::xbegin(char const* name, unsigned int len)
{
    // A negative id means the client is not bound yet, and cl is left out. With id 3,
    // xbegin("stop", 4) gives <stop cl="3" and leaves the tag open, so the caller can add
    // attributes and must close it.
    long const id = get_client_id();
    state = MTstream::Ok;
    xput("<", 1);
    xput(name, len);
    if (id >= 0) {
        xput(" cl=\"");
        xput(id);
        xput("\"");
    }
}

bool MTxmsgKernel::xend()
{
    // A message that already failed is not flushed, and its error is kept as the result.
    if (state == MTstream::Ok)
        state = xstream()->flush();
    return state == MTstream::Ok;
}

void MTxmsgKernel::xput(char const* s, unsigned int n)
{
    // After a failure nothing more is written, so callers can chain many xput calls and test the
    // state once at the end.
    if (state != MTstream::Ok || n == 0)
        return;
    unsigned int put = 0;
    // A stream may accept fewer bytes without reporting an error; that would leave broken XML, so
    // it counts as a failure too.
    state = xstream()->write(s, n, put);
    if (state == MTstream::Ok && put < n)
        state = MTstream::Error;
}

void MTxmsgKernel::xput(char const* s)
{
    xput(s, static_cast<unsigned int>(std::strlen(s)));
}

void MTxmsgKernel::xput(long n)
{
    // A 64-bit long needs at most 20 characters including the sign, plus the terminator.
    char text[32];
    int const len = std::snprintf(text, sizeof text, "%ld", n);
    xput(text, static_cast<unsigned int>(len));
}

void MTxmsgKernel::xput(void* p)
{
    // The pointer travels as a signed decimal number; it is a mere token here and is not
    // dereferenced.
    xput(static_cast<long>(reinterpret_cast<intptr_t>(p)));
}

void MTxmsgKernel::xput(bool b)
{
    xput(b ? "1" : "0", 1);
}

void MTxmsgKernel::xput_cdata(char const* s, bool attribute)
{
    // Null and empty text both write nothing, so an attribute whose quotes the caller has opened
    // simply ends up empty.
    if (state != MTstream::Ok || !s || !*s)
        return;
    std::string utf8;
    // Text that cannot be converted fails the whole message instead of sending part of it.
    if (!MTxmsgLocToUtf8(s, utf8)) {
        state = MTstream::Error;
        return;
    }
    state = MTxmsgPutCData(xstream(), utf8.data(), utf8.size(), attribute);
}

void MTxmsgKernel::xput(MTmemoryData const* data)
{
    if (!data || state != MTstream::Ok)
        return;
    auto* d = const_cast<MTmemoryData*>(data);
    if (d->encoding() != MTformat::Text) {
        xput("<mcode format=\"");
        xput_cdata(d->name());
        xput("\">");
        // The next step assigns state directly, unlike xput, so an earlier error has to leave here
        // or it would be overwritten.
        if (state != MTstream::Ok)
            return;
        MTmemoryStream* m = d->mem_stream();
        // A payload without a stream is encoded as zero bytes, which still gives a complete mcode
        // element.
        state = MTxmsgPutBase64Gzip(xstream(), m ? m->data() : nullptr, m ? m->length() : 0);
        xput("</mcode>");
    } else {
        xput("<text format=\"");
        xput_cdata(d->name());
        xput("\">");
        xput_cdata(d->c_str(), false);
        xput("</text>");
    }
}

bool MTxmsgKernel::build_new_client(char const* name, char const* frame, unsigned char longfmt,
                                    unsigned char floatfmt, unsigned char coding, long features)
{
    // The call is virtual: in the socket client it also empties the buffer and checks the process.
    xbegin("newclient", 9);
    xput(" name =\"");
    xput_cdata(name);
    xput("\" frame=\"");
    xput_cdata(frame);
    xput("\" longfmt=\"");
    // Values other than 1 and 2 leave the attribute empty; floatfmt below works alike.
    xput(longfmt == 1 ? "pari" : longfmt == 2 ? "text" : "");
    xput("\" floatfmt=\"");
    xput(floatfmt == 1 ? "ieee" : floatfmt == 2 ? "text" : "");
    xput("\" coding=\"");
    // Coding is a bit set written as words, each followed by a space: 5 has bits 1 and 4 and gives
    // "ref ident ", while 0 has its own word, "flat".
    if (coding == 0) {
        xput("flat");
    } else {
        if (coding & 1)
            xput("ref ");
        if (coding & 4)
            xput("ident ");
        if (coding & 2)
            xput("prop ");
    }
    xput("\" features=\"");
    // Each set bit picks the word at its own index, so features 5 writes words 0 and 2. The table
    // needs an entry for every index up to 18; higher bits are ignored.
    for (unsigned int bit = 0; bit < 19; ++bit)
        if (features & (1L << bit)) {
            xput(MTkernelFeatureWords[bit]);
            xput(" ");
        }
    xput("\"/>");
    return state == MTstream::Ok;
}

bool MTxmsgKernel::send_new_client(char const* name, char const* frame, unsigned char longfmt,
                                   unsigned char floatfmt, unsigned char coding, long features)
{
    return build_new_client(name, frame, longfmt, floatfmt, coding, features);
}

bool MTxmsgKernel::send_empty(char const* name)
{
    xbegin(name, static_cast<unsigned int>(std::strlen(name)));
    xput("/>");
    return xend();
}

bool MTxmsgKernel::send_init(unsigned int count, char** args)
{
    xbegin("init", 4);
    // Without arguments the element closes itself; otherwise each argument becomes one iarg child,
    // in the given order.
    if (count == 0 || !args) {
        xput("/>");
        return xend();
    }
    xput(">");
    for (unsigned int i = 0; i < count; ++i) {
        xput("<iarg value=\"");
        xput_cdata(args[i]);
        xput("\"/>");
    }
    xput("</init>");
    return xend();
}

bool MTxmsgKernel::send_cmd(void* cid, MTmemoryData* data, long flags, char const* format)
{
    xbegin("cmd", 3);
    xput(" cid=\"");
    xput(cid);
    xput("\"");
    // Only bit 0 is looked at, so flags 3 writes the same attribute as flags 1.
    if (flags & 1)
        xput(" flags=\"no_history\"");
    if (format && *format) {
        xput(" format=\"");
        xput_cdata(format);
        xput("\"");
    }
    xput(">");
    xput(data);
    xput("</cmd>");
    return xend();
}

bool MTxmsgKernel::send_completion_wanted(char const* text)
{
    xbegin("complete", 8);
    xput(" value=\"");
    xput_cdata(text);
    xput("\"/>");
    return xend();
}

// The command byte goes to the codec with an explicit length of 1. xput_cdata would take a zero
// byte for an empty string and would run a charset conversion on it.
bool MTxmsgKernel::send_dbg_cmd(unsigned char cmd, char const* fname, long fpos, char const* expr)
{
    xbegin("dbgcmd", 6);
    xput(" cmd=\"");
    // One byte; one that is not plain text is written in a form the
    // kernel's XML reader accepts.
    if (state == MTstream::Ok)
        state = MTxmsgPutCData(xstream(), reinterpret_cast<char*>(&cmd), 1, true);
    xput("\" fname=\"");
    xput_cdata(fname);
    xput("\" fpos=\"");
    xput(fpos);
    xput("\" expr=\"");
    xput_cdata(expr);
    xput("\"/>");
    return xend();
}

bool MTxmsgKernel::send_system_result(int status)
{
    xbegin("sysresult", 9);
    xput(" value=\"");
    xput(static_cast<long>(status));
    xput("\"/>");
    return xend();
}

bool MTxmsgKernel::send_input(bool canceled, MTmemoryData* data)
{
    xbegin("input", 5);
    xput(" canceled=\"");
    xput(canceled);
    // The quote of the canceled attribute is still open here, so both branches begin by closing
    // it.
    if (!data) {
        xput("\"/>");
        return xend();
    }
    xput("\">");
    xput(data);
    xput("</input>");
    return xend();
}

bool MTxmsgKernel::send_textinput(bool canceled, char const* text)
{
    xbegin("textinput", 9);
    xput(" canceled=\"");
    xput(canceled);
    xput("\">");
    // Null text still gives a complete element with empty content, which is what a canceled
    // request sends.
    xput_cdata(text, false);
    xput("</textinput>");
    return xend();
}

bool MTxmsgKernel::send_call_result(bool error, MTmemoryStream* stream)
{
    xbegin("callresult", 10);
    xput(" error=\"");
    xput(error);
    if (!stream) {
        xput("\"/>");
        return xend();
    }
    xput("\">");
    // The temporary wrapper only lets the stream go through the payload writer, which puts the
    // wrapper's name into the format attribute. It has to live until that xput returns.
    MTmemoryData data("_tre", MTformat::Mcode, stream);
    xput(&data);
    xput("</callresult>");
    return xend();
}

bool MTxmsgKernel::send_textwidth(long width)
{
    xbegin("textwidth", 9);
    xput(" value=\"");
    xput(width);
    xput("\"/>");
    return xend();
}

bool MTxmsgKernel::send_pretty_print(bool on)
{
    xbegin("prettyprint", 11);
    xput(" value=\"");
    xput(on);
    xput("\"/>");
    return xend();
}

bool MTxmsgKernel::send_format(char const* type, char const* format)
{
    xbegin("format", 6);
    xput(" type=\"");
    xput_cdata(type);
    xput("\" value=\"");
    xput_cdata(format);
    xput("\"/>");
    return xend();
}

bool MTxmsgKernel::send_status_wanted()
{
    return send_empty("sendstatus");
}
bool MTxmsgKernel::send_stop()
{
    return send_empty("stop");
}
bool MTxmsgKernel::send_quit()
{
    return send_empty("quit");
}

// ---------------------------------------------------------------------------
// MTudsKernel
// ---------------------------------------------------------------------------
MTudsKernel::MTudsKernel(MTclientMessageHandler* h, MTudsKernelProcess* p)
    : MTxmsgKernel(h),
      process(p)
{}

MTudsKernel::~MTudsKernel()
{
    // Only a bound client has an id to quit with. This must happen here and not in a base
    // destructor, because the message needs the buffer and the process.
    if (client_id >= 0)
        send_quit();
    quit_mssg_handler();
    MTudsKernelProcess* p = process;
    // The member is cleared first, so a send attempted from now on fails cleanly. remove_kernel
    // comes before release, since release may delete the process object.
    process = nullptr;
    if (p) {
        p->remove_kernel(this);
        p->release();
    }
}

int MTudsKernel::get_client_fd() const
{
    return process ? process->get_fd() : -1;
}

char const* MTudsKernel::get_listen_path() const
{
    return process ? process->get_listen_path() : nullptr;
}

char* MTudsKernel::get_name() const
{
    return process ? process->get_kernel_name() : nullptr;
}

bool MTudsKernel::set_name(char const* name)
{
    return process && process->set_kernel_name(name);
}

void MTudsKernel::xbegin(char const* name, unsigned int len)
{
    buffer.clear();
    state = buffer.status();
    // These early returns skip the base version, which would reset state to Ok and hide the error.
    if (state != MTstream::Ok)
        return;
    if (!process) {
        state = MTstream::Error;
        return;
    }
    MTxmsgKernel::xbegin(name, len);
}

bool MTudsKernel::xend()
{
    if (!MTxmsgKernel::xend() || !process)
        return false;
    // The buffer holds the whole element by now, so messages of clients on the same connection do
    // not mix.
    return process->write_message(buffer.data(), buffer.length());
}

bool MTudsKernel::send_new_client(char const* name, char const* frame, unsigned char longfmt,
                                  unsigned char floatfmt, unsigned char coding, long features)
{
    // A client registers once: one that is bound or still waiting for its id is refused, as a
    // second entry in the queue would take another client's id.
    if (!process || client_id >= 0 || process->is_pending(this))
        return false;
    buffer.clear();
    state = MTstream::Ok;
    if (!build_new_client(name ? name : "", frame ? frame : "", longfmt, floatfmt, coding,
                          features))
        return false;
    if (!process->write_message(buffer.data(), buffer.length()))
        return false;
    // Ids are matched to waiting clients in queue order, so clients must be queued in the order
    // their newclient messages were written. Replies are read in a later call, so queueing after
    // the write misses none.
    return process->add_kernel(this);
}

bool MTudsKernel::new_kernel(char const* path, MTclientMessageHandler* handler, MTudsKernel** out,
                             char const* name)
{
    if (!path || !handler || !out)
        return false;
    // The reference that comes with the new process object passes to the client, whose destructor
    // releases it.
    MTudsKernelProcess* p = MTudsKernelProcess::new_proc(path, name);
    if (!p)
        return false;
    *out = new MTudsKernel(handler, p);
    return true;
}

bool MTudsKernel::get_kernel(char const* path, MTclientMessageHandler* handler, MTudsKernel** out,
                             char const* name, bool start)
{
    if (!handler || !out)
        return false;
    // get_proc has already added the reference that the new client takes over. A null name finds
    // nothing, so the outcome then depends on start.
    if (MTudsKernelProcess* p = MTudsKernelProcess::get_proc(name)) {
        *out = new MTudsKernel(handler, p);
        return true;
    }
    return start && new_kernel(path, handler, out, name);
}

bool MTudsKernel::connect_kernel(char const* path, MTclientMessageHandler* handler,
                                 MTudsKernel** out, char const* name)
{
    if (!path || !handler || !out)
        return false;
    MTudsKernelProcess* p = MTudsKernelProcess::connect_proc(path, name);
    if (!p)
        return false;
    *out = new MTudsKernel(handler, p);
    return true;
}

bool MTudsKernel::get_kernel_names(char*** out)
{
    return MTudsKernelProcess::get_kernel_names(out);
}

void MTudsKernel::handle_input(bool block)
{
    MTudsKernelProcess::handle_input(block);
}

int MTudsKernel::read_input(int fd)
{
    return MTudsKernelProcess::read_input(fd);
}
