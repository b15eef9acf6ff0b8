#pragma once

#include <QStringList>

#include "exportjob.h"

class BookStore;

// Exports from the open book take the texts the book store holds, so an edit
// not yet saved goes out as the author sees it.

// The book's chapters (rel paths) in reading order, the author's own order applied.
QStringList storeReadingOrder(const BookStore& book);
// A request for the chapters `rels`, in that order, with the book's title.
ExportRequest storeExportRequest(const BookStore& book, const QStringList& rels);
