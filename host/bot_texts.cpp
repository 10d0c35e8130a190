/*
 * Defines each text accessor with one macro: the UTF-8 literal is converted to CP1251 on the first
 * call and kept in a function-local static, so later calls return the same string without
 * converting again.
 */
#include "host/bot_texts.h"

#include "host/cp1251.h"

namespace qova::texts {
// A u8 literal is char8_t in C++20, hence the cast to char for the converter; each accessor's
// static is initialized once, even when first called from several threads.
#define QOVA_TEXT(name, utf8)                                                          \
  const std::string& name() {                                                          \
    static const std::string text = Utf8ToCp1251(reinterpret_cast<const char*>(utf8)); \
    return text;                                                                       \
  }

QOVA_TEXT(WhileRunningScript, u8"При выполнении скрипта ")
QOVA_TEXT(CompileFailed, u8"возникала Ошибка: ")
QOVA_TEXT(NoModule, u8" возникла ошибка: Не возможно получить данные")
QOVA_TEXT(ModuleNotLoadable, u8" возникла ошибка: Не возможно загрузить данные")
QOVA_TEXT(RuntimeError, u8"возникала ошибка [Runtime Error] : ")
QOVA_TEXT(RunTime, u8"Время выполнения скрипта ")
QOVA_TEXT(ScriptWord, u8"Скрипт ")
QOVA_TEXT(TimeBudgetSpent, u8" остановлен: превышен лимит времени выполнения, ")
QOVA_TEXT(Seconds, u8" сек")
QOVA_TEXT(StoppedOnRequest, u8" остановлен: бот закрывается")
QOVA_TEXT(SqlErrorHead, u8"******ОШИБКА******")
QOVA_TEXT(GetSqlErrorHead, u8"******ОШИБКА get запроса******")
QOVA_TEXT(SqlErrorTail, u8"******************")
QOVA_TEXT(QueryFailed, u8"ОШИБКА запроса!")
QOVA_TEXT(ZeroByteInStatement, u8"Запрос содержит нулевой байт и не выполнен")
QOVA_TEXT(TransactionRolledBack, u8"Скрипт оставил транзакцию открытой; она отменена (ROLLBACK): ")

#undef QOVA_TEXT

}  // namespace qova::texts
