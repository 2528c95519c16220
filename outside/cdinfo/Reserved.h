// Reserved slots of every interface, answered with E_NOTIMPL (generated from CdInfo.h's layout).
#pragma once

// Each macro supplies the stub methods of one interface, for use inside the body of a class that
// implements it; the class writes the interface's other methods itself. The stubs take no
// arguments, touch no state and set no error text, so a caller learns of the refusal from the
// failing HRESULT alone. Because they are marked override, they compile only where a base class
// declares a virtual method of the same name and signature. A method's place in the vtable comes
// from that base declaration, so the order of the rows here has no effect on it.
#define CDINFO_ICDDBTRACK_RESERVED \
    /* none */

#define CDINFO_ICDDBTAG_RESERVED \
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved23() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved26() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved27() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved28() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved29() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved30() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved31() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved32() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved33() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved34() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved36() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved37() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved38() override { return E_NOTIMPL; }

// The numbers run from 7 to 58 without 9, 11, 17, 20 and 21. The gaps matter: a row added for a
// number the interface does not declare as a Reserved method fails to compile because of override.
// The other way round, a pure virtual Reserved method left without a row keeps the implementing
// class abstract, so it cannot be created. When a slot gets a real name in the interface, its row
// here has to go in the same change, and the class must then implement the new method. Keeping a
// row and also defining the same method in the class is a redefinition error.
#define CDINFO_ICDDBDISC_RESERVED \
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved23() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved26() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved27() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved28() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved29() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved30() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved31() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved32() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved33() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved34() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved36() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved37() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved38() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved39() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved40() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved41() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved42() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved43() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved44() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved45() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved46() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved47() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved48() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved49() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved50() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved51() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved52() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved53() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved54() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved55() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved56() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved57() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved58() override { return E_NOTIMPL; }

// Expands to nothing, since comments are removed before macros are expanded; a class can name the
// macro as it does those of the other interfaces, and stubs added later reach it without a change
// there. The block comment form matters in these bodies: lines ending in a backslash are joined
// before comments are removed, so a "//" comment would swallow all the rows after it.
#define CDINFO_ICDDBDISCS_RESERVED \
    /* none */

#define CDINFO_ICDDBTAGGER_RESERVED \
    /* none */

#define CDINFO_ICDDBOPTIONS_RESERVED \
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved23() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved26() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved27() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved29() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved30() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved31() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved32() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved33() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved34() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved36() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved37() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved38() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved39() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved40() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved41() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved42() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved43() override { return E_NOTIMPL; }

// The numbers run from 8 to 56 with many gaps: 9, 12, 13, 15, 16, 19, 20, 22, 23, 26, 27, 28, 49,
// 52 and 53 have no stub here, so the macro alone does not cover that range. Every row but the
// last ends in a backslash; a row added at the end needs one put on the row before it, or the new
// method falls outside the macro. The macro sets no access level, so the stubs take the one in
// force where it is used; calls made through an interface pointer are checked against the
// interface's own access instead.
#define CDINFO_ICDDBCONTROL_RESERVED \
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved29() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved30() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved31() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved32() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved33() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved34() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved36() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved37() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved38() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved39() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved40() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved41() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved42() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved43() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved44() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved45() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved46() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved47() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved48() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved50() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved51() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved54() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved55() override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Reserved56() override { return E_NOTIMPL; }
