// The CD information lookup of the rip window.
#include "cd/CDRipunit.h"

void TCDRipForm::CreateCddbControl() {}
void TCDRipForm::ReleaseCddbControl() {}

void TCDRipForm::LookupDisc() {
    if (TCDDBinfo* d = SelectedDiscInfo()) d->Valid = false;
}

void TCDRipForm::LookupDiscClick() {
    if (DriveCount > 0) LookupDisc();
}

void TCDRipForm::downloadTracksBtnClick() {
    if (DriveCount > 0) LookupDisc();
}

void TCDRipForm::AutoLookupClick() {}
void TCDRipForm::ExtendedInfoClick() {}
void TCDRipForm::CDDBOptionsClick() {}
void TCDRipForm::AboutCDDBClick() {}
